// The one shared-memory buffer the compositor copies screencopy frames into, and the copy of its rows
// into a frame of the program's.
#pragma once

#include "toolkit/wayland/ScreenFrame.h"

#include <cstddef>
#include <cstdint>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace toolkit::qt {

// The shared-memory formats whose pixels are 32-bit colours.
bool KnownFormat(std::uint32_t format);

class ShmBuffer {
public:
    ShmBuffer() = default;
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    ~ShmBuffer();
    // A buffer of that shape, the one held when it has it already; false, with errno, when no memory.
    bool Fit(wl_shm* shm, std::uint32_t width, std::uint32_t height, std::uint32_t stride, std::uint32_t format);
    wl_buffer* Get() const { return buffer_; }
    // Its rows, in its format, into the frame's pixels (rows reversed where the compositor says its
    // frame is upside down).
    void CopyInto(ScreenFrame& frame, bool yInvert) const;

private:
    int fd_ = -1;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    wl_shm_pool* pool_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    std::uint32_t width_ = 0, height_ = 0, stride_ = 0, format_ = 0;
};

} // namespace toolkit::qt
