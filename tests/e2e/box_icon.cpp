#include "box_icon.h"

#include "box_windows.h"

#include <cstdlib>
#include <vector>

#include "host/com/unique_any.h"

namespace box_driver {
namespace {

struct Candidate {
  const wchar_t* resource;
  const char* name;
};

const Candidate kCandidates[] = {
    {IDI_INFORMATION, "information"},
    {IDI_WARNING, "warning"},
    {IDI_ERROR, "error"},
    {IDI_QUESTION, "question"},
};

using Pixels = std::vector<unsigned>;

// A 32-bit top-down DIB the size of the icon control.
struct Canvas {
  Canvas(int width, int height) : w(width), h(height), dc(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap.reset(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    old = SelectObject(dc.get(), bitmap.get());
  }
  // The bitmap leaves the DC before the members delete both.
  ~Canvas() { SelectObject(dc.get(), old); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Pixels pixels() const {
    GdiFlush();
    const auto* p = static_cast<const unsigned*>(bits);
    return Pixels(p, p + static_cast<size_t>(w) * static_cast<size_t>(h));
  }

  int w, h;
  host::com::UniqueHdc dc;
  host::com::UniqueHbitmap bitmap;
  HGDIOBJ old = nullptr;
  void* bits = nullptr;
};

int channel_diff(unsigned a, unsigned b, int shift) {
  return std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
}

// Share of pixels that differ clearly (0..1).
double mismatch(const Pixels& a, const Pixels& b) {
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int d =
        channel_diff(a[i], b[i], 0) + channel_diff(a[i], b[i], 8) + channel_diff(a[i], b[i], 16);
    if (d > 60) ++differing;
  }
  return a.empty() ? 1.0 : static_cast<double>(differing) / static_cast<double>(a.size());
}

}  // namespace

BoxIcon identify_icon(HWND box) {
  HWND control = icon_control(box);
  if (control == nullptr) return {"none", ""};
  DWORD_PTR shown = 0;
  if (!SendMessageTimeoutW(control, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &shown) ||
      shown == 0) {
    return {"none", ""};
  }
  for (const Candidate& c : kCandidates) {
    if (reinterpret_cast<HICON>(shown) == LoadIconW(nullptr, c.resource)) return {c.name, "handle"};
  }

  RECT rect{};
  GetWindowRect(control, &rect);
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return {"unknown", ""};

  Canvas screen(w, h);
  {
    const host::com::UniqueScreenDc screen_dc(GetDC(nullptr));
    BitBlt(screen.dc.get(), 0, 0, w, h, screen_dc.get(), rect.left, rect.top, SRCCOPY);
  }
  const Pixels seen = screen.pixels();
  // The icon's corners are transparent, so the top-left pixel is the box's
  // background; each candidate is drawn over that colour.
  const unsigned background = seen.front();

  const char* best = "unknown";
  // Measured under Wine 8: the shown icon matches its system icon exactly
  // (0 differing pixels), while information and question, the closest pair,
  // differ in 7 % of the pixels. Anything above 2 % is no match.
  double best_mismatch = 0.02;
  for (const Candidate& c : kCandidates) {
    Canvas drawn(w, h);
    const host::com::UniqueHbrush brush(CreateSolidBrush(
        RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF)));
    RECT all{0, 0, w, h};
    FillRect(drawn.dc.get(), &all, brush.get());
    DrawIconEx(drawn.dc.get(), 0, 0, LoadIconW(nullptr, c.resource), w, h, 0, nullptr, DI_NORMAL);
    const double m = mismatch(seen, drawn.pixels());
    if (m < best_mismatch) {
      best_mismatch = m;
      best = c.name;
    }
  }
  if (std::string(best) == "unknown") return {best, ""};
  return {best, "pixels"};
}

}  // namespace box_driver
