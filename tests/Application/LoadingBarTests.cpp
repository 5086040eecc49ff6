// The application's loading bar: TovrelDemo::OnLoadProgress on a real device and
// window, read back from the screen after it presented.
#include "application/TovrelDemo.h"

#include "Graphics/StartupSettings.h"
#include "application/LoadingShader.h"
#include "windows/DeviceFixture.h"
#include "windows/HlslCompiler.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <d3d11.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
constexpr uint32_t Width = 300;
constexpr uint32_t Height = 190; // the bar is 2/19 of it: rows 85 to 104

// How long the device may take to carry out a frame (the first one translates the
// shaders, which a loaded machine may hold up for long), and how long the screen may
// take to show a frame the device has presented. Waits end as soon as their state is
// reached; the deadlines only bound a run that goes wrong.
constexpr uint32_t DeviceDeadlineMilliseconds = 120000;
constexpr ULONGLONG ScreenDeadlineMilliseconds = 20000;

// The grey level of a client pixel as the screen shows it (-1: not grey).
int ScreenGrey(HWND window, int x, int y)
{
    POINT point = { x, y };
    ClientToScreen(window, &point);
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, point.x, point.y);
    ReleaseDC(nullptr, screen);
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    return (r == g && g == b) ? r : -1;
}

// A client pixel and the grey the screen should show there.
struct Spot
{
    int x, y;
    int grey, tolerance;
};

bool Shows(int grey, const Spot& spot)
{
    return grey >= 0 && std::abs(grey - spot.grey) <= spot.tolerance;
}

// Reads the spots until the screen shows all of them or the deadline passes, then
// checks what it showed last.
void ExpectScreen(HWND window, const std::vector<Spot>& spots)
{
    std::vector<int> greys(spots.size());
    const ULONGLONG deadline = GetTickCount64() + ScreenDeadlineMilliseconds;
    for (;;)
    {
        bool all = true;
        for (size_t i = 0; i < spots.size(); ++i)
        {
            greys[i] = ScreenGrey(window, spots[i].x, spots[i].y);
            all = all && Shows(greys[i], spots[i]);
        }
        if (all || GetTickCount64() >= deadline)
            break;
        Sleep(10);
    }
    for (size_t i = 0; i < spots.size(); ++i)
        EXPECT_TRUE(Shows(greys[i], spots[i])) << "at (" << spots[i].x << ", " << spots[i].y << ") the screen shows "
                                               << greys[i] << ", not " << spots[i].grey << " ± " << spots[i].tolerance;
}

class LoadingBar : public ::testing::Test
{
protected:
    // A window of the test's own in the screen's bottom-right corner, away from the
    // windows other tests centre or put at the origin.
    void SetUp() override
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "brivet-loading-bar-test";
        RegisterClassA(&windowClass);
        const int x = GetSystemMetrics(SM_CXSCREEN) - (int)Width - 10;
        const int y = GetSystemMetrics(SM_CYSCREEN) - (int)Height - 10;
        window = CreateWindowExA(WS_EX_TOPMOST, "brivet-loading-bar-test", "loading bar test", WS_POPUP | WS_VISIBLE, x,
                                 y, Width, Height, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(window, nullptr);

        Brivet::StartupSettings settings;
        settings.width = Width;
        settings.height = Height;
        settings.windowMode = 0;
        settings.externalWindow = window;
        settings.noAudio = 1; // graphics only: the audio start fails by request
        demo.StartSystems(settings);
        ASSERT_NE(demo.system.GetDevice(), nullptr);
    }

    void TearDown() override
    {
        demo.StopSystems();
        if (window)
            DestroyWindow(window);
    }

    // The back buffer cleared to one grey, not presented.
    void ClearBackBuffer(int grey)
    {
        const float level = (float)grey / 255.0f;
        const float colour[4] = { level, level, level, 1.0f };
        demo.system.GetContext()->ClearRenderTargetView(demo.system.GetBackBufferView(), colour);
    }

    // Draws the bar at fraction; true once the device has presented it.
    bool Show(float fraction)
    {
        demo.OnLoadProgress(fraction);
        return demo.system.WaitUntilIdle(DeviceDeadlineMilliseconds);
    }

    HWND window = nullptr;
    TovrelDemo demo;
};
} // namespace

TEST_F(LoadingBar, BuiltInBarDrawsWhiteUpToTheFractionAndGreyAfterIt)
{
    BRIVET_SKIP_WITHOUT_FULLER_HLSL();
    ASSERT_TRUE(demo.loadingProgram.Compile(g_LoadingShader, g_LoadingShaderLength, 3));
    demo.loadingQuad.CreateInputLayout(demo.loadingProgram.GetVertexShader());
    demo.loadingQuad.CreateBuffers();

    // The bar spans x 50 to 250; at 0.5 it is white up to x 150.
    ASSERT_TRUE(Show(0.5f));
    ExpectScreen(window, {
                             { 100, 95, 255, 0 },
                             { 200, 95, 77, 2 },
                             { 20, 95, 0, 0 },   // left of the bar
                             { 280, 95, 0, 0 },  // right of it
                             { 150, 60, 0, 0 },  // above it
                             { 150, 130, 0, 0 }, // below it
                         });

    ASSERT_TRUE(Show(1.0f));
    ExpectScreen(window, { { 200, 95, 255, 0 } });
    ASSERT_TRUE(Show(0.0f));
    ExpectScreen(window, { { 100, 95, 77, 2 } });
}

TEST_F(LoadingBar, DrawsNothingWithoutALoadingProgram)
{
    // A grey frame on the screen, and another grey in the back buffer: without a vertex
    // stage OnLoadProgress neither begins a frame (which clears the back buffer) nor
    // presents (which would replace the screen's grey).
    ClearBackBuffer(128);
    ASSERT_TRUE(SUCCEEDED(demo.system.GetSwapChain()->Present(0, 0)));
    ASSERT_TRUE(demo.system.WaitUntilIdle(DeviceDeadlineMilliseconds));
    ExpectScreen(window, { { 100, 95, 128, 0 } });
    ClearBackBuffer(200);

    demo.OnLoadProgress(0.5f);
    // Under Wine a frame is on the screen by the time the device is done with it (the
    // first read after the wait shows it), so a present made there would show here.
    ASSERT_TRUE(demo.system.WaitUntilIdle(DeviceDeadlineMilliseconds));
    EXPECT_EQ(ScreenGrey(window, 100, 95), 128);
    const std::vector<uint32_t> pixels = WindowsTest::ReadBackBuffer(demo.system);
    ASSERT_EQ(pixels.size(), (size_t)Width * Height);
    EXPECT_EQ(pixels[95 * Width + 100], 0xFFC8C8C8u);
    EXPECT_FALSE(demo.loadingProgram.GetVertexShader()->IsValid());
}
