// The demo's window and Direct3D 11 device: window, device, immediate context,
// flip-model swap chain, back-buffer view and depth-stencil buffer.
#pragma once

#include <cstdint>

struct HWND__; // Win32 window handle
struct IDXGISwapChain;
struct ID3D11Device;
struct ID3D11DeviceContext;
struct ID3D11Texture2D;
struct ID3D11RenderTargetView;
struct ID3D11DepthStencilView;
struct ID3D11Resource;
struct ID3D11ShaderResourceView;
struct DXGI_MODE_DESC;

namespace Brivet
{
struct StartupSettings;
}

namespace Brivet::Utility
{
class Log;
}

namespace Brivet::Graphics
{

// One System per process: its window procedure finds it through a process-wide pointer.
class System
{
public:
    System();
    ~System(); // Shutdown

    // Creates the window (unless settings give one) and the device. False on failure.
    bool Init(const StartupSettings& settings);
    bool CreateDevice(const StartupSettings& settings, HWND__* window);

    // Fills mode (in: the buffer description) with the first display mode of the
    // System's size on output 0 of the high-performance adapter; false when none.
    bool FindDisplayMode(uint32_t format, DXGI_MODE_DESC* mode);

    // Handles at most one message of the own window, then clears both buffers.
    void BeginFrame();
    // Back buffer and depth buffer as render targets with the full viewport.
    void BindBackBuffer();
    // Releases everything in a fixed order; safe to call again. Always true.
    bool Shutdown();

    // What a slot of a stage holds: a shader-resource view (vertex, geometry, pixel,
    // compute) or an unordered-access view (pixel through the output merger, compute).
    enum ViewKind : uint32_t
    {
        VertexResource,
        GeometryResource,
        PixelResource,
        ComputeResource,
        PixelAccess,
        ComputeAccess,
        ViewKindCount,
    };
    // A view was bound at slot: the next UnbindViews unbinds it.
    void NoteBoundView(ViewKind kind, uint32_t slot);
    // Null views over the slots noted since the last call, one call per kind that has any
    // (from its lowest to its highest noted slot); nothing is noted afterwards. A resource
    // still bound for reading cannot be drawn into, nor read while bound for writing.
    void UnbindViews();

    // A view of one texel of zeros for a shader variable of that reflected dimension
    // (D3D_SRV_DIMENSION) and return type (D3D_RESOURCE_RETURN_TYPE): integer types read
    // through an integer view, the others through a float one. Made on first use, kept
    // until Shutdown; null for buffers, multisampled kinds, or when it cannot be made.
    ID3D11ShaderResourceView* GetZeroView(uint32_t dimension, uint32_t returnType);

    // Returns once the device has carried out everything queued before the call, presents
    // included (an event query); false when milliseconds passed first or there is no device.
    bool WaitUntilIdle(uint32_t milliseconds);

#ifdef _WIN32
    // The window class's procedure (the types of WNDPROC on 64-bit Windows).
    static intptr_t __stdcall WindowProc(HWND__* window, unsigned int message, uintptr_t wParam, intptr_t lParam);
#endif

    bool GetVsync() const { return vsync != 0; }
    HWND__* GetWindow() const { return window; }
    bool HasExternalWindow() const { return externalWindow != 0; }
    bool IsQuitRequested() const { return quitRequested != 0; }
    bool IsActive() const { return active != 0; }
    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }
    IDXGISwapChain* GetSwapChain() const { return swapChain; }
    ID3D11Device* GetDevice() const { return device; }
    ID3D11DeviceContext* GetContext() const { return context; }
    ID3D11Texture2D* GetBackBuffer() const { return backBuffer; }
    ID3D11RenderTargetView* GetBackBufferView() const { return backBufferView; }
    ID3D11Texture2D* GetDepthBuffer() const { return depthBuffer; }
    ID3D11DepthStencilView* GetDepthView() const { return depthView; }
    Utility::Log* GetLog() const { return log; }

private:
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    uint8_t vsync;
    HWND__* window;
    uint8_t externalWindow;
    uint8_t quitRequested;
    uint8_t active;
    uint32_t width;
    uint32_t height;
    IDXGISwapChain* swapChain;
    ID3D11Device* device;
    ID3D11DeviceContext* context;
    ID3D11Texture2D* backBuffer;
    ID3D11RenderTargetView* backBufferView;
    ID3D11Texture2D* depthBuffer;
    ID3D11DepthStencilView* depthView;
    Utility::Log* log;
    uint32_t boundFirst[ViewKindCount]; // lowest noted slot per kind; boundEnd when none
    uint32_t boundEnd[ViewKindCount]; // one past the highest noted slot per kind; 0 when none

    // GetZeroView's texels: one texture per shape (1D, 2D, cube, 3D), one view per
    // dimension and kind of value (float, unsigned, signed).
    enum ZeroShape : uint32_t { ZeroShape1D, ZeroShape2D, ZeroShapeCube, ZeroShape3D, ZeroShapeCount };
    static constexpr uint32_t ZeroDimensionCount = 11; // D3D_SRV_DIMENSION up to TEXTURECUBEARRAY
    ID3D11Resource* zeroTextures[ZeroShapeCount];
    uint64_t zeroFailed; // what could not be made (logged once): a bit per shape, then per view
    ID3D11ShaderResourceView* zeroViews[ZeroDimensionCount][3];
};

} // namespace Brivet::Graphics
