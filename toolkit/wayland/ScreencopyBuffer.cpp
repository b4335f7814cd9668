/*
 * Keeps one block of shared memory that the compositor can write pixels into, and turns those
 * pixels into a ScreenFrame. Fit comes first and must return true before Get or CopyInto is of
 * use, since it sets up the mapping, the pool and the buffer they rely on. The memory only grows:
 * a smaller shape gets a new wl_buffer at the start of the same pool.
 */
#include "toolkit/wayland/ScreencopyBuffer.h"

#include "SwatchlyIdentity.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace toolkit::qt {

// These formats all take four bytes a pixel, the step CopyInto moves by along a row.
bool KnownFormat(std::uint32_t f)
{
    return f == WL_SHM_FORMAT_XRGB8888 || f == WL_SHM_FORMAT_ARGB8888 || f == WL_SHM_FORMAT_XBGR8888 ||
           f == WL_SHM_FORMAT_ABGR8888;
}

ShmBuffer::~ShmBuffer()
{
    if (buffer_)
        wl_buffer_destroy(buffer_);
    if (pool_)
        wl_shm_pool_destroy(pool_);
    if (data_)
        munmap(data_, size_);
    if (fd_ >= 0)
        close(fd_);
}

bool ShmBuffer::Fit(wl_shm* shm, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                    std::uint32_t format)
{
    if (buffer_ && width == width_ && height == height_ && stride == stride_ && format == format_)
        return true;
    if (buffer_)
        wl_buffer_destroy(buffer_);
    buffer_ = nullptr;
    const std::size_t size = static_cast<std::size_t>(stride) * height;
    // A failure in here leaves buffer_ and pool_ null and size_ 0, so the next Fit passes the
    // reuse test above and tries again from the start.
    if (size > size_) {
        if (pool_)
            wl_shm_pool_destroy(pool_);
        pool_ = nullptr;
        if (data_)
            munmap(data_, size_);
        data_ = nullptr;
        if (fd_ < 0)
            fd_ = memfd_create(SWATCHLY_COMMAND "-frame", MFD_CLOEXEC);
        size_ = 0; // nothing is mapped until the new size is
        if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(size)) != 0)
            return false;
        void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (data == MAP_FAILED)
            return false;
        data_ = data;
        size_ = size;
        pool_ = wl_shm_create_pool(shm, fd_, static_cast<std::int32_t>(size));
    }
    buffer_ = wl_shm_pool_create_buffer(pool_, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                        static_cast<std::int32_t>(stride), format);
    width_ = width;
    height_ = height;
    stride_ = stride;
    format_ = format;
    return buffer_ != nullptr;
}

void ShmBuffer::CopyInto(ScreenFrame& f, bool yInvert) const
{
    f.width = static_cast<int>(width_);
    f.height = static_cast<int>(height_);
    f.pixels.resize(static_cast<std::size_t>(f.width) * f.height);
    // XRGB is 0x00RRGGBB already, XBGR has red and blue swapped.
    const bool bgr = format_ == WL_SHM_FORMAT_XBGR8888 || format_ == WL_SHM_FORMAT_ABGR8888;
    for (int row = 0; row < f.height; ++row) {
        // With yInvert and a height of 3, rows 0, 1, 2 are read from 2, 1, 0.
        const int from = yInvert ? f.height - 1 - row : row;
        // Rows in the buffer are stride_ bytes apart, which may exceed width * 4; the frame's rows
        // are packed.
        const auto* in = static_cast<const std::uint8_t*>(data_) + static_cast<std::size_t>(from) * stride_;
        std::uint32_t* to = f.pixels.data() + static_cast<std::size_t>(row) * f.width;
        for (int col = 0; col < f.width; ++col) {
            std::uint32_t p;
            std::memcpy(&p, in + col * 4, 4);
            // The top byte, alpha or unused, is dropped. For a bgr format 0xFF332211 becomes
            // 0x112233.
            to[col] = bgr ? ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu) : p & 0xFFFFFFu;
        }
    }
}

} // namespace toolkit::qt
