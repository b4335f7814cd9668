// A configuration folder of its own for a test: XDG_CONFIG_HOME points at a new temporary folder
// while it lives, and the folder is removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

// Swaps the process's settings folder for a throwaway one and lets a test look at or plant files
// there directly. Construction creates the folder, remembers the old environment value and then
// switches; destruction puts that value back before deleting. The variable belongs to the whole
// process, so objects whose lives overlap must end in reverse order of creation.
class ConfigHome {
public:
    ConfigHome()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "swatchly-test-XXXXXX").string();
        // mkdtemp fills in the six X's in place, so tmpl holds the real folder name only after
        // this call.
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = tmpl;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            saved_ = old;
        Use();
    }

    ~ConfigHome()
    {
        if (saved_)
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        // A folder that a test made unreadable or read-only would block its own removal; each
        // entry gets its owner rights back before the walk steps into it.
        for (auto& entry : std::filesystem::recursive_directory_iterator(root_, ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }

    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

    void Use() const { setenv("XDG_CONFIG_HOME", root_.c_str(), 1); }

    const std::string& Root() const { return root_; }
    std::string StoreDir() const { return root_ + "/swatchly"; }
    std::string StoreFile() const { return StoreDir() + "/registry.reg"; }

    // Names in the store's folder that start with prefix.
    std::vector<std::string> EntriesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> names;
        std::error_code ec;
        // With no store folder yet, ec takes the error and the result is an empty list.
        for (auto& entry : std::filesystem::directory_iterator(StoreDir(), ec)) {
            std::string name = entry.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) == 0)
                names.push_back(name);
        }
        return names;
    }

    // A file that cannot be opened reads as "", the same as an empty one.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void Write(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    std::string root_;
    std::optional<std::string> saved_;
};
