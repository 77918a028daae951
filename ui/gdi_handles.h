// Owners of GDI handles: a memory DC (DeleteDC) and a GDI object (DeleteObject).
#pragma once

#include <windows.h>

namespace ui {

// Sole owner of a handle: copying is disabled, so two owners cannot close the same one. Closer
// supplies the matching Windows call.
template <typename Handle, typename Closer>
class GdiHandle {
public:
    GdiHandle() = default;
    explicit GdiHandle(Handle handle) : handle_(handle) {}
    ~GdiHandle() { reset(); }
    GdiHandle(const GdiHandle&) = delete;
    GdiHandle& operator=(const GdiHandle&) = delete;

    Handle get() const { return handle_; }
    // Hands ownership to the caller, who must then close the handle; the destructor finds null and
    // does nothing.
    Handle release() {
        Handle handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    // Closes the old handle before taking the new one, so never pass the handle already held.
    void reset(Handle handle = nullptr) {
        if (handle_) Closer::Close(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = nullptr;
};

struct DcCloser {
    static void Close(HDC dc) { DeleteDC(dc); }
};
struct GdiObjectCloser {
    static void Close(HGDIOBJ object) { DeleteObject(object); }
};

using MemoryDc = GdiHandle<HDC, DcCloser>;
using GdiObject = GdiHandle<HGDIOBJ, GdiObjectCloser>;

}  // namespace ui
