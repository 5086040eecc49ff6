// Window, Direct3D 11 device and flip-model swap chain of the demo.
#include "Graphics/System.h"

#include <windows.h>
#include <d3d11.h>
#include <dxgi1_6.h>

#include "Graphics/StartupSettings.h"
#include "Utility/Log.h"
#include "Utility/SafeRelease.h"

using Brivet::Utility::Log;
using Brivet::Utility::SafeRelease;

namespace Brivet::Graphics
{

namespace
{

// The same name is registered in Init and unregistered in Shutdown, so both must keep using this
// constant.
constexpr const char* WindowClassName = "brivet";
constexpr const char* WindowCaption = "welkor demo suite";

// The values are compared with settings.windowMode, so they must keep these numbers.
enum WindowMode : uint32_t
{
    WindowModeWindowed = 0,
    WindowModeFullscreen = 1,
    WindowModeBorderless = 2,
};

// A caption without WS_SYSMENU or WS_THICKFRAME: the windowed mode gets a title bar but no
// resizing frame and no system-menu buttons.
constexpr DWORD WindowedStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION; // 0x86C00000
constexpr DWORD PopupStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;                 // 0x86000000

// System commands kept away from the default procedure: screen saver and monitor power-off.
constexpr WPARAM ScreenSaveCommand = 0xF140;
constexpr WPARAM MonitorPowerCommand = 0xF170;

// Set from the creation parameters in WM_CREATE and cleared in Shutdown; messages that arrive
// before WM_CREATE see null and only reach the default procedure.
System* g_System = nullptr; // the System whose window the procedure serves


} // namespace

// externalWindow starts at 1, so a Shutdown from the destructor without a successful Init window
// never destroys a window or unregisters the class.
System::System()
    : vsync(1), window(nullptr), externalWindow(1), quitRequested(0), active(0), width(0), height(0),
      swapChain(nullptr), device(nullptr), context(nullptr), backBuffer(nullptr), backBufferView(nullptr),
      depthBuffer(nullptr), depthView(nullptr), log(&Log::Instance()), boundFirst{}, boundEnd{},
      zeroTextures{}, zeroFailed(0), zeroViews{}
{
}

System::~System()
{
    Shutdown();
}

bool System::Init(const StartupSettings& settings)
{
    width = settings.width;
    height = settings.height;
    // A window from the settings is used as it is: no class is registered, no window is created,
    // and Shutdown leaves it alone.
    window = settings.externalWindow;
    externalWindow = 1;
    if (window)
        return CreateDevice(settings, window);

    // From here on the System owns the window, so Shutdown destroys it and unregisters the class,
    // even if a later step fails.
    externalWindow = 0;
    HINSTANCE module = GetModuleHandleA(nullptr);

    // Window class
    WNDCLASSA windowClass = {};
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = &System::WindowProc;
    windowClass.hInstance = module;
    windowClass.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    windowClass.lpszClassName = WindowClassName;
    // If this fails, window is null and nothing else has been created, so the caller only gets
    // false.
    if (!RegisterClassA(&windowClass))
    {
        window = nullptr;
        return false;
    }

    // Size and position: the client area of the requested size (the whole
    // screen when borderless), centred on the screen.
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Example: a 1280x720 popup on a 1920x1080 screen stays 1280x720 after AdjustWindowRectEx,
    // because a popup has no frame, and is placed at x 320 and y 180. The windowed style grows the
    // rect by the caption, and a borderless window covers the screen at 0,0.
    RECT rect = {0, 0, (LONG)width, (LONG)height};
    if (settings.windowMode == WindowModeBorderless)
        rect = {0, 0, screenWidth, screenHeight};
    DWORD style = settings.windowMode == WindowModeWindowed ? WindowedStyle : PopupStyle;
    AdjustWindowRectEx(&rect, style, FALSE, WS_EX_APPWINDOW);
    int w = rect.right - rect.left;
    int h = rect.bottom - rect.top;
    int x = (screenWidth - w) / 2;
    int y = (screenHeight - h) / 2;

    // Passing this as the creation parameter lets WM_CREATE, sent during this call, set g_System
    // before any later message is handled.
    HWND created = CreateWindowExA(WS_EX_APPWINDOW, WindowClassName, WindowCaption, style, x, y, w, h, nullptr,
                                   nullptr, module, this);
    if (!created)
    {
        window = nullptr;
        return false;
    }

    ShowWindow(created, SW_SHOW);
    SetForegroundWindow(created);
    SetFocus(created);
    // ShowCursor lowers the display counter once, so the cursor stays hidden for the life of the
    // window in both popup modes.
    if (settings.windowMode == WindowModeFullscreen || settings.windowMode == WindowModeBorderless)
        ShowCursor(FALSE);
    window = created;

    return CreateDevice(settings, window);
}

bool System::CreateDevice(const StartupSettings& settings, HWND__* window)
{
    // Swap chain
    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc.Width = settings.width;
    desc.BufferDesc.Height = settings.height;
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    // The flip model needs at least two buffers and a sample count of 1.
    desc.BufferCount = 2;
    desc.OutputWindow = window;
    // Only true fullscreen starts in exclusive mode; a borderless window uses a windowed swap
    // chain over a screen-sized popup.
    desc.Windowed = settings.windowMode == WindowModeFullscreen ? FALSE : TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;

    // FindDisplayMode overwrites the whole buffer description with the matching mode, including
    // format, refresh rate and scaling.
    if (settings.vsync)
    {
        vsync = 1;
        FindDisplayMode(DXGI_FORMAT_R8G8B8A8_UNORM, &desc.BufferDesc); // without a mode the rate stays 0/0
    }

    // Device
    static const D3D_FEATURE_LEVEL featureLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    // Runs on the default adapter with hardware drivers and tries level 11_1 before 11_0; the
    // level that was reached is not kept.
    HRESULT hr = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, featureLevels,
                                               ARRAYSIZE(featureLevels), D3D11_SDK_VERSION, &desc, &swapChain,
                                               &device, nullptr, &context);
    // On this or any later failure, the objects made so far stay in their members until Shutdown
    // releases them.
    if (FAILED(hr))
    {
        Log::Error("[graphics] Unable to create D3D11 device: %08X", (unsigned)hr);
        return false;
    }

    // Back buffer and its view
    hr = swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void**)&backBuffer);
    if (FAILED(hr))
    {
        Log::Error("[graphics] Unable to get the swap chain's back buffer: %08X", (unsigned)hr);
        return false;
    }
    hr = device->CreateRenderTargetView(backBuffer, nullptr, &backBufferView);
    if (FAILED(hr))
    {
        Log::Error("[graphics] Unable to create the back buffer's render-target view: %08X", (unsigned)hr);
        return false;
    }

    // Depth buffer
    D3D11_TEXTURE2D_DESC depthDesc = {};
    // Uses the member size set by Init, not the settings, so the depth buffer matches the viewport
    // of BindBackBuffer.
    depthDesc.Width = width;
    depthDesc.Height = height;
    depthDesc.MipLevels = 1;
    depthDesc.ArraySize = 1;
    // A typeless format, so the depth-stencil view below can give it the D24/S8 interpretation.
    depthDesc.Format = DXGI_FORMAT_R24G8_TYPELESS;
    depthDesc.SampleDesc.Count = 1;
    depthDesc.Usage = D3D11_USAGE_DEFAULT;
    depthDesc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    // The depth buffer and its view fail without a log line, unlike the steps above.
    if (FAILED(device->CreateTexture2D(&depthDesc, nullptr, &depthBuffer)))
        return false;

    D3D11_DEPTH_STENCIL_VIEW_DESC depthViewDesc = {};
    depthViewDesc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    depthViewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    depthViewDesc.Texture2D.MipSlice = 0;
    if (FAILED(device->CreateDepthStencilView(depthBuffer, &depthViewDesc, &depthView)))
        return false;

    BindBackBuffer();
    return true;
}

bool System::FindDisplayMode(uint32_t format, DXGI_MODE_DESC* mode)
{
    IDXGIFactory2* factory = nullptr;
    if (FAILED(CreateDXGIFactory2(0, __uuidof(IDXGIFactory2), (void**)&factory)))
        return false;

    bool found = false;
    IDXGIFactory6* factory6 = nullptr;
    IDXGIAdapter1* adapter = nullptr;
    IDXGIOutput* output = nullptr;
    DXGI_MODE_DESC* modes = nullptr;
    // The && chain stops at the first failure, and the pointers that were not reached stay null
    // for the releases at the end.
    if (SUCCEEDED(factory->QueryInterface(__uuidof(IDXGIFactory6), (void**)&factory6)) &&
        SUCCEEDED(factory6->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                       __uuidof(IDXGIAdapter1), (void**)&adapter)) &&
        SUCCEEDED(adapter->EnumOutputs(0, &output)))
    {
        const UINT flags = DXGI_ENUM_MODES_INTERLACED | DXGI_ENUM_MODES_SCALING;
        UINT count = 0;
        // The first call only counts the modes; when the count is zero, nothing is allocated.
        if (SUCCEEDED(output->GetDisplayModeList((DXGI_FORMAT)format, flags, &count, nullptr)) && count)
        {
            modes = new DXGI_MODE_DESC[count];
            // The second call fills the array and may lower count, so the loop uses the count it
            // returns.
            if (SUCCEEDED(output->GetDisplayModeList((DXGI_FORMAT)format, flags, &count, modes)))
            {
                for (UINT i = 0; i < count; ++i)
                {
                    // Matched against the System's width and height, not the size in mode. The
                    // first match wins, whatever its refresh rate.
                    if (modes[i].Width == width && modes[i].Height == height)
                    {
                        *mode = modes[i];
                        found = true;
                        break;
                    }
                }
            }
            delete[] modes;
        }
    }

    SafeRelease(output);
    SafeRelease(adapter);
    SafeRelease(factory);
    SafeRelease(factory6);
    return found;
}

void System::BeginFrame()
{
    // A window closed by the default procedure is gone: a null window would take the
    // messages of every other window of the thread and the thread's own.
    if (!externalWindow && window)
    {
        MSG message;
        if (PeekMessageW(&message, window, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Colour black with opaque alpha. Depth is cleared to the far value 1.0, and stencil is not
    // touched.
    static const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Both views are null before CreateDevice succeeds and after Shutdown, so calling this then
    // clears nothing.
    if (backBufferView)
        context->ClearRenderTargetView(backBufferView, black);
    if (depthView)
        context->ClearDepthStencilView(depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
}

void System::BindBackBuffer()
{
    if (!context)
        return;
    // Replaces any render targets and output-merger unordered-access views bound before.
    context->OMSetRenderTargets(1, &backBufferView, depthView);

    D3D11_VIEWPORT viewport = {};
    // The viewport starts at 0,0 and covers the System's size, with the full 0 to 1 depth range.
    viewport.Width = (float)width;
    viewport.Height = (float)height;
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    context->RSSetViewports(1, &viewport);
}

bool System::Shutdown()
{
    // A swap chain must not be released while it is fullscreen.
    if (swapChain)
        swapChain->SetFullscreenState(FALSE, nullptr);

    // Nothing bound or queued keeps the swap chain, or work for the window, past here.
    if (context)
    {
        // ClearState unbinds every view and shader, so the releases below are not held back by
        // bindings. Flush submits what was queued.
        context->ClearState();
        context->Flush();
    }
    // The noted ranges are dropped, because ClearState already unbound what they describe.
    for (uint32_t kind = 0; kind < ViewKindCount; ++kind)
        boundFirst[kind] = boundEnd[kind] = 0;

    // Views are released before the textures they view.
    for (auto& views : zeroViews)
    {
        for (ID3D11ShaderResourceView*& view : views)
            SafeRelease(view);
    }
    for (ID3D11Resource*& texture : zeroTextures)
        SafeRelease(texture);
    // Clearing the failure bits lets a later device try to make the zero views again.
    zeroFailed = 0;
    SafeRelease(depthView);
    SafeRelease(depthBuffer);
    SafeRelease(backBuffer);
    SafeRelease(backBufferView);
    // The context and device come after every object made from them; the swap chain is released
    // last.
    SafeRelease(context);
    SafeRelease(device);
    SafeRelease(swapChain);

    if (externalWindow)
        return true;
    // If the window was already destroyed by the default procedure, WM_NCDESTROY has set window to
    // null, so it is not destroyed twice.
    if (window)
        DestroyWindow(window);
    window = nullptr;
    // Only the System that the procedure serves clears the pointer.
    if (g_System == this)
        g_System = nullptr;
    UnregisterClassA(WindowClassName, GetModuleHandleA(nullptr));
    return true;
}

void System::NoteBoundView(ViewKind kind, uint32_t slot)
{
    // The range check relies on PixelAccess and ComputeAccess being the last kinds before
    // ViewKindCount. Access kinds have the 64 UAV slots of D3D 11.1, and resource kinds have 128
    // input slots.
    if (kind >= ViewKindCount ||
        slot >= (kind >= PixelAccess ? D3D11_1_UAV_SLOT_COUNT : D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT))
        return; // the runtime bound nothing there
    // An empty range (first equals end, both 0 after a reset) becomes just this slot.
    if (boundFirst[kind] == boundEnd[kind])
    {
        boundFirst[kind] = slot;
        boundEnd[kind] = slot + 1;
        return;
    }
    // Otherwise the range only grows: after slots 3 and then 1 it is 1 to 4, so UnbindViews clears
    // three slots, including slot 2, which was never noted.
    boundFirst[kind] = slot < boundFirst[kind] ? slot : boundFirst[kind];
    boundEnd[kind] = slot + 1 > boundEnd[kind] ? slot + 1 : boundEnd[kind];
}

void System::UnbindViews()
{
    // Null arrays as large as the largest range of their kind, so any count can read from them.
    static ID3D11ShaderResourceView* const noResources[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
    static ID3D11UnorderedAccessView* const noAccess[D3D11_1_UAV_SLOT_COUNT] = {};
    for (uint32_t kind = 0; kind < ViewKindCount; ++kind)
    {
        const uint32_t first = boundFirst[kind];
        const uint32_t count = boundEnd[kind] - first;
        // The range is reset before the call, so it is dropped even when there is no context.
        boundFirst[kind] = boundEnd[kind] = 0;
        if (count == 0 || !context)
            continue;
        switch (kind)
        {
        case VertexResource:
            context->VSSetShaderResources(first, count, noResources);
            break;
        case GeometryResource:
            context->GSSetShaderResources(first, count, noResources);
            break;
        case PixelResource:
            context->PSSetShaderResources(first, count, noResources);
            break;
        case ComputeResource:
            context->CSSetShaderResources(first, count, noResources);
            break;
        case PixelAccess:
            // Keeps the render targets and depth view, and writes nulls into count UAV slots from
            // first; the null initial counts leave hidden counters alone.
            context->OMSetRenderTargetsAndUnorderedAccessViews(D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL, nullptr,
                                                               nullptr, first, count, noAccess, nullptr);
            break;
        case ComputeAccess:
            context->CSSetUnorderedAccessViews(first, count, noAccess, nullptr);
            break;
        default:
            break;
        }
    }
}

ID3D11ShaderResourceView* System::GetZeroView(uint32_t dimension, uint32_t returnType)
{
    ZeroShape shape;
    switch (dimension)
    {
    case D3D11_SRV_DIMENSION_TEXTURE1D:
    case D3D11_SRV_DIMENSION_TEXTURE1DARRAY:
        shape = ZeroShape1D;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2D:
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
        shape = ZeroShape2D;
        break;
    case D3D11_SRV_DIMENSION_TEXTURECUBE:
    case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY:
        shape = ZeroShapeCube;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE3D:
        shape = ZeroShape3D;
        break;
    default:
        return nullptr; // buffers and multisampled textures
    }
    // UINT goes to 1 and SINT goes to 2. Every other return type (UNORM, SNORM, FLOAT and the
    // rest) reads through the float view 0.
    const uint32_t type = returnType == D3D_RETURN_TYPE_UINT ? 1 : (returnType == D3D_RETURN_TYPE_SINT ? 2 : 0);
    // References into the caches, so the assignments below fill them.
    ID3D11ShaderResourceView*& made = zeroViews[dimension][type];
    ID3D11Resource*& texture = zeroTextures[shape];
    // The first ZeroShapeCount bits mark failed textures and the rest mark failed views. Example:
    // TEXTURE2D (4) read as UINT (1) gives bit 4 + 12 + 1 = 17.
    const uint64_t viewBit = 1ull << (ZeroShapeCount + dimension * 3 + type);
    // Returns the cached view, or null when there is no device, this view failed before, or its
    // shape's texture is missing and failed before, so each failure is logged only once.
    if (made || !device || (zeroFailed & (viewBit | (texture ? 0 : 1ull << shape))))
        return made;

    if (!texture)
    {
        // Sixteen zero bytes: one texel of the widest format, for each face of a cube.
        static const uint32_t zeros[4] = {};
        D3D11_SUBRESOURCE_DATA data[6];
        for (D3D11_SUBRESOURCE_DATA& face : data)
            face = {zeros, sizeof(zeros), sizeof(zeros)};
        // A typeless 16-byte texel lets the float, unsigned and signed views share one texture per
        // shape.
        const DXGI_FORMAT format = DXGI_FORMAT_R32G32B32A32_TYPELESS;
        HRESULT hr = E_FAIL;
        const D3D11_USAGE usage = D3D11_USAGE_IMMUTABLE;
        const UINT bind = D3D11_BIND_SHADER_RESOURCE;
        if (shape == ZeroShape1D)
        {
            const D3D11_TEXTURE1D_DESC desc = {1, 1, 1, format, usage, bind, 0, 0};
            // The cast writes the new texture straight into its ID3D11Resource* slot in
            // zeroTextures.
            hr = device->CreateTexture1D(&desc, data, reinterpret_cast<ID3D11Texture1D**>(&texture));
        }
        else if (shape == ZeroShape3D)
        {
            const D3D11_TEXTURE3D_DESC desc = {1, 1, 1, 1, format, usage, bind, 0, 0};
            hr = device->CreateTexture3D(&desc, data, reinterpret_cast<ID3D11Texture3D**>(&texture));
        }
        else
        {
            const bool cube = shape == ZeroShapeCube;
            // For a cube, six array slices with the TEXTURECUBE flag, one for each face.
            const D3D11_TEXTURE2D_DESC desc = {1, 1, 1, cube ? 6u : 1u, format, {1, 0}, usage, bind, 0,
                                               cube ? (UINT)D3D11_RESOURCE_MISC_TEXTURECUBE : 0u};
            hr = device->CreateTexture2D(&desc, data, reinterpret_cast<ID3D11Texture2D**>(&texture));
        }
        if (FAILED(hr))
        {
            Log::Error("[graphics] Failed to create a zero texture: %08X", (unsigned)hr);
            texture = nullptr;
            // The shape bit stops retries for every dimension that uses this shape.
            zeroFailed |= 1ull << shape;
            return nullptr;
        }
    }

    // One level, one slice or cube.
    static const DXGI_FORMAT formats[3] = {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_UINT,
                                           DXGI_FORMAT_R32G32B32A32_SINT};
    // Mip 0, one level, and either first slice 0 with one slice, or cube face 0 with one cube,
    // depending on the dimension.
    const CD3D11_SHADER_RESOURCE_VIEW_DESC view((D3D11_SRV_DIMENSION)dimension, formats[type], 0, 1, 0, 1);
    if (FAILED(device->CreateShaderResourceView(texture, &view, &made)))
    {
        Log::Error("[graphics] Failed to create a zero texture's view");
        made = nullptr;
        zeroFailed |= viewBit;
    }
    return made;
}

bool System::WaitUntilIdle(uint32_t milliseconds)
{
    if (!device || !context)
        return false;
    D3D11_QUERY_DESC desc = {};
    desc.Query = D3D11_QUERY_EVENT;
    ID3D11Query* query = nullptr;
    if (FAILED(device->CreateQuery(&desc, &query)))
        return false;
    context->End(query);
    BOOL done = FALSE;
    // With milliseconds 0 the query is polled once.
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    // With no flags, GetData also flushes, so the event reaches the device; S_FALSE means it has
    // not passed yet.
    HRESULT hr = context->GetData(query, &done, sizeof(done), 0);
    while (hr == S_FALSE && GetTickCount64() < deadline)
    {
        Sleep(1);
        hr = context->GetData(query, &done, sizeof(done), 0);
    }
    query->Release();
    // Any other result, including a device error, gives false.
    return hr == S_OK && done;
}

intptr_t __stdcall System::WindowProc(HWND__* window, unsigned int message, uintptr_t wParam, intptr_t lParam)
{
    switch (message)
    {
    case WM_CREATE:
        // WM_CREATE arrives inside CreateWindowExA in Init, before window is assigned.
        g_System = (System*)((const CREATESTRUCTA*)lParam)->lpCreateParams;
        break;
    case WM_ACTIVATE:
        if (g_System)
            g_System->active = (wParam & 3) != 0;
        break;
    case WM_CLOSE:
        // The message still reaches DefWindowProcA, which destroys the window; the demo only sees
        // the quit flag.
        if (g_System)
            g_System->quitRequested = 1;
        break;
    case WM_NCDESTROY:
        // Destroyed by the default procedure (a closed window): Shutdown must not destroy
        // the handle a second time.
        if (g_System && g_System->window == window)
            g_System->window = nullptr;
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE && g_System)
            g_System->quitRequested = 1;
        break;
    case WM_SYSCOMMAND:
        if (wParam == ScreenSaveCommand || wParam == MonitorPowerCommand)
            return 0;
        break;
    default:
        break;
    }
    // Every message, including those handled above, except the two blocked commands, also gets the
    // default handling.
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace Brivet::Graphics
