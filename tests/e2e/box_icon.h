// Which standard icon a message box shows.
#pragma once

#include <windows.h>

#include <string>

namespace box_driver {

struct BoxIcon {
  // "information", "warning", "error", "question", "none" (no visible icon
  // control, or it holds no icon) or "unknown" (an icon that matches none of
  // the system icons).
  std::string name;
  // How it was told: "handle", "pixels", or "" for none/unknown.
  std::string match;
};

//
// Under Wine an icon handle belongs to the process that loaded it: the
// handle STM_GETICON returns differs from this process's
// LoadIcon(NULL, IDI_...), and GetIconInfo on it fails. So after comparing
// handles (enough where system icons are shared), the icon is identified by
// its pixels: the icon control is copied from the screen and compared with
// each system icon drawn here on the same background. The box must therefore
// be painted and not covered.
BoxIcon identify_icon(HWND box);

}  // namespace box_driver
