#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <utility>

// One owner for every Windows resource that one call on its handle gives back:
// UniqueAny<T, Close> holds a T and calls Close on it exactly once, when the
// owner is reset, assigned over or destroyed, unless it holds the invalid value
// (null by default). It moves and never copies. Owners that do more than close
// keep classes of their own: a VARIANT's clear-and-copy rules (ScopedVariant),
// an EXCEPINFO's three strings (ExceptionInfo), a description lent by a type
// information (BorrowedDesc).
namespace host::com {

template <typename T, auto Close, T kInvalid = T{}>
class UniqueAny {
 public:
  UniqueAny() = default;
  explicit UniqueAny(T value) noexcept : value_(value) {}
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;
  UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueAny() { reset(); }

  T get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != kInvalid; }

  // Closes what is held, if anything, and holds `value` instead.
  void reset(T value = kInvalid) noexcept {
    const T old = std::exchange(value_, value);
    if (old != kInvalid) static_cast<void>(Close(old));
  }
  // Gives up ownership to the caller, who closes the value.
  [[nodiscard]] T release() noexcept { return std::exchange(value_, kInvalid); }
  // Closes what is held and hands out the address for an out-parameter.
  T* put() noexcept {
    reset();
    return &value_;
  }

 private:
  T value_ = kInvalid;
};

// A kernel object whose creating function answers null on failure (a mutex,
// an event, a process opened by OpenProcess).
using UniqueHandle = UniqueAny<HANDLE, &CloseHandle>;
using UniqueHkey = UniqueAny<HKEY, &RegCloseKey>;
using UniqueHook = UniqueAny<HHOOK, &UnhookWindowsHookEx>;
// A view of a file mapping, of MapViewOfFile.
using UniqueView = UniqueAny<void*, &UnmapViewOfFile>;
// A buffer that the system allocated with LocalAlloc for the caller
// (FormatMessage's FORMAT_MESSAGE_ALLOCATE_BUFFER).
template <typename T>
using UniqueLocalPtr = UniqueAny<T*, &LocalFree>;

// GDI: a memory DC of CreateCompatibleDC, the objects drawn with, and the
// screen's DC of GetDC(nullptr).
using UniqueHdc = UniqueAny<HDC, &DeleteDC>;
using UniqueHbitmap = UniqueAny<HBITMAP, &DeleteObject>;
using UniqueHbrush = UniqueAny<HBRUSH, &DeleteObject>;
inline int ReleaseScreenDc(HDC dc) { return ReleaseDC(nullptr, dc); }
using UniqueScreenDc = UniqueAny<HDC, &ReleaseScreenDc>;

}  // namespace host::com
