#pragma once
// The bridge to Java classes. App code binds a class by its full name and calls methods by name;
// the classes themselves are stand-ins registered under their Java names (engine/desktop).
// The latest calls that cross are recorded in order as "Class.method(args)". Main thread only, except
// java_send_message.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace bz {

class JavaObject;
struct JavaPeer;

// Arguments and results. A default value is a null object, which is also what void methods answer.
using JavaValue = std::variant<JavaObject, int, float, bool, std::string>;
using JavaArgs = std::vector<JavaValue>;
using JavaMethod = std::function<JavaValue(const JavaArgs& args)>;
using JavaMethods = std::unordered_map<std::string, JavaMethod>;

// A reference to an object on the Java side; default-constructed it is null.
class JavaObject {
 public:
  JavaObject() = default;
  // The Java side makes its objects with their class name, instance methods and, if it needs to
  // recognise the object when it comes back as an argument, a state of its own.
  static JavaObject make(std::string class_name, JavaMethods methods, std::shared_ptr<void> state = {});
  const std::shared_ptr<void>& java_state() const;

  bool valid() const { return peer_ != nullptr; }
  // Empty for a null object.
  const std::string& class_name() const;

  // Calls on a null object are logged and answer defaults; an unknown method likewise.
  void call(const std::string& method, const JavaArgs& args = {}) const;
  JavaObject call_object(const std::string& method, const JavaArgs& args = {}) const;
  std::string call_string(const std::string& method, const JavaArgs& args = {}) const;

 private:
  JavaValue invoke(const std::string& method, const JavaArgs& args) const;
  std::shared_ptr<JavaPeer> peer_;
};

class JavaClass {
 public:
  JavaClass() = default;  // bound to nothing: its calls do nothing and are not recorded
  // A class nobody registered binds as invalid (one log line); its calls are still recorded.
  static JavaClass bind(const std::string& full_name);

  bool valid() const { return valid_; }
  const std::string& name() const { return name_; }

  void call_static(const std::string& method, const JavaArgs& args = {}) const;
  JavaObject call_static_object(const std::string& method, const JavaArgs& args = {}) const;

 private:
  JavaValue invoke(const std::string& method, const JavaArgs& args) const;
  std::string name_;
  bool valid_ = false;
};

// The Java side: a stand-in registers its static methods under the class's full name. Registering
// a name again replaces the earlier class.
void java_register_class(const std::string& full_name, JavaMethods static_methods);
bool java_class_registered(const std::string& full_name);

// A message from Java to the named scene object, delivered on the main thread in the next frame's
// first step to its components' on_message(method, text). Any thread.
void java_send_message(const std::string& object_name, const std::string& method, const std::string& text);

// The latest calls that crossed the bridge, oldest first, e.g.
// `korvane.nativehelper.CommonHelper.Vibrate()`: at most kJavaCallsKept, so a flood of calls
// cannot fill the memory; java_bridge_call_count() counts them all.
inline constexpr size_t kJavaCallsKept = 256;
const std::vector<std::string>& java_bridge_calls();
uint64_t java_bridge_call_count();
void java_bridge_clear_calls();

// Readers for stand-ins: the argument at i as that kind, or the default when missing or of another kind.
std::string java_arg_string(const JavaArgs& args, size_t i);
int java_arg_int(const JavaArgs& args, size_t i);
JavaObject java_arg_object(const JavaArgs& args, size_t i);

}  // namespace bz
