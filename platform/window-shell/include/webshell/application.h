#pragma once
// The running application as its plug-ins and asset provider see it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

struct ShellContext;

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// One window with its one web view. Sizes and positions are physical pixels.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual std::string title() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalSize outer_size() const = 0;
  virtual PhysicalPosition inner_position() const = 0;
  virtual PhysicalPosition outer_position() const = 0;
  virtual double scale_factor() const = 0;
  virtual PhysicalSize webview_size() const = 0;
  virtual PhysicalPosition webview_position() const = 0;  // relative to the window's content
};

class Application {
 public:
  virtual ~Application() = default;
  virtual const ShellContext& context() const = 0;
  virtual std::vector<const Window*> windows() const = 0;
  virtual const Window* window(std::string_view label) const = 0;
  // Ends the event loop with `status`.
  virtual void exit(int status) = 0;
  // Starts the same executable again, then ends the event loop with status 0.
  virtual std::expected<void, std::string> restart() = 0;
};

}  // namespace webshell
