/*
 * Answers calls meant for Java from tables of C++ handlers: a class's static methods sit in a
 * registry under its full name, while an object carries its own methods and state in a peer. Both
 * invoke() functions look the handler up by method name and run it, and the typed call variants
 * unpack the JavaValue it returns. Registry, call log and counter are process-wide. A class must
 * be registered before bind(), or that binding stays unusable.
 */
#include "platform/java_bridge.h"

#include <sstream>

#include "engine/core/engine.h"
#include "platform/engine/log.h"

namespace bz {

// The state's type is erased, but a shared_ptr<void> made from a typed one still runs the right
// deleter.
struct JavaPeer {
  std::string class_name;
  JavaMethods methods;
  std::shared_ptr<void> state;
};

namespace {

std::unordered_map<std::string, JavaMethods>& registry() {
  // Built on first use, so a registration from another file's static initialiser works whatever
  // the initialisation order.
  static std::unordered_map<std::string, JavaMethods> r;
  return r;
}

// The latest calls, at most kJavaCallsKept, and how many there were in all.
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
uint64_t g_call_count = 0;

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    // Only quotes and backslashes are escaped, so a"b is logged as "a\"b"; a line break goes
    // through unchanged.
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

std::string describe(const JavaValue& v) {
  // Without the bool overload a bool would promote to int and be logged as 1 or 0.
  struct Visit {
    std::string operator()(const JavaObject& o) const { return o.valid() ? o.class_name() : "null"; }
    std::string operator()(int i) const { return std::to_string(i); }
    std::string operator()(float f) const {
      // The stream keeps the text short: 0.5 stays 0.5, where std::to_string would give 0.500000.
      std::ostringstream ss;
      ss << f;
      return ss.str();
    }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const std::string& s) const { return quoted(s); }
  };
  return std::visit(Visit{}, v);
}

void record(const std::string& owner, const std::string& method, const JavaArgs& args) {
  std::string line = owner + "." + method + "(";
  for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + describe(args[i]);
  std::vector<std::string>& c = calls();
  // Makes room before adding: with a limit of 3 and 3 lines held, 3 - 3 + 1 = 1 old line goes from
  // the front.
  if (c.size() >= kJavaCallsKept)
    c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(c.size() - kJavaCallsKept + 1));
  c.push_back(line + ")");
  ++g_call_count;
}

// Needs the exact type and converts nothing: a float 2.5 read as int gives 0, and any mismatch
// gives an empty string or a null object in the same way.
template <class T>
T value_as(const JavaValue& v) {
  if (auto* p = std::get_if<T>(&v)) return *p;
  return T{};
}

// class_name() returns a reference, so a null object needs a string that outlives the call.
const std::string& empty_text() {
  static const std::string e;
  return e;
}

}  // namespace

// --- objects ----------------------------------------------------------------------------------

JavaObject JavaObject::make(std::string class_name, JavaMethods methods, std::shared_ptr<void> state) {
  JavaObject o;
  o.peer_ = std::make_shared<JavaPeer>(JavaPeer{std::move(class_name), std::move(methods), std::move(state)});
  return o;
}

const std::string& JavaObject::class_name() const { return peer_ ? peer_->class_name : empty_text(); }

const std::shared_ptr<void>& JavaObject::java_state() const {
  static const std::shared_ptr<void> none;
  return peer_ ? peer_->state : none;
}

JavaValue JavaObject::invoke(const std::string& method, const JavaArgs& args) const {
  // A call on a null object is warned about but not recorded, as there is no class name to log it
  // under.
  if (!peer_) {
    log_warning("java: " + method + " called on a null object");
    return {};
  }
  // Recorded before the lookup, so calls to unknown methods appear in the list too.
  record(peer_->class_name, method, args);
  auto it = peer_->methods.find(method);
  if (it == peer_->methods.end()) {
    log_warning("java: " + peer_->class_name + " has no method " + method);
    return {};
  }
  // Copy the handler: it may replace the object's methods while it runs.
  JavaMethod fn = it->second;
  return fn(args);
}

void JavaObject::call(const std::string& method, const JavaArgs& args) const { (void)invoke(method, args); }
JavaObject JavaObject::call_object(const std::string& method, const JavaArgs& args) const {
  return value_as<JavaObject>(invoke(method, args));
}
std::string JavaObject::call_string(const std::string& method, const JavaArgs& args) const {
  return value_as<std::string>(invoke(method, args));
}

// --- classes ----------------------------------------------------------------------------------

JavaClass JavaClass::bind(const std::string& full_name) {
  JavaClass c;
  c.name_ = full_name;
  // Checked once, here: registering the class later does not revive this binding, which has to be
  // bound again.
  c.valid_ = java_class_registered(full_name);
  if (!c.valid_) log_warning("java: class " + full_name + " is not available");
  return c;
}

JavaValue JavaClass::invoke(const std::string& method, const JavaArgs& args) const {
  if (name_.empty()) return {};
  record(name_, method, args);
  auto cls = registry().find(name_);
  // No warning here, since bind() already gave one; the call is still in the record.
  if (!valid_ || cls == registry().end()) return {};
  auto it = cls->second.find(method);
  if (it == cls->second.end()) {
    log_warning("java: " + name_ + " has no static method " + method);
    return {};
  }
  // Copied because the handler may register its own class again, which replaces the table it is
  // stored in.
  JavaMethod fn = it->second;
  return fn(args);
}

void JavaClass::call_static(const std::string& method, const JavaArgs& args) const {
  (void)invoke(method, args);
}
JavaObject JavaClass::call_static_object(const std::string& method, const JavaArgs& args) const {
  return value_as<JavaObject>(invoke(method, args));
}

// --- the Java side ----------------------------------------------------------------------------

void java_register_class(const std::string& full_name, JavaMethods static_methods) {
  // Replaces the whole table rather than merging. Valid bindings see the new methods at their next
  // call, because they look the class up by name each time.
  registry()[full_name] = std::move(static_methods);
}


bool java_class_registered(const std::string& full_name) { return registry().count(full_name) > 0; }

void java_send_message(const std::string& object_name, const std::string& method, const std::string& text) {
  Engine* e = Engine::current();
  if (!e) {
    log_warning("java: message " + method + " to '" + object_name + "' with no engine running");
    return;
  }
  // This only queues the message, so the receiving method has not run when the call returns.
  e->send_message(object_name, method, text);
}

// This is the live list: later calls change it through the same reference, so copy it to compare
// before and after.
const std::vector<std::string>& java_bridge_calls() { return calls(); }
uint64_t java_bridge_call_count() { return g_call_count; }
void java_bridge_clear_calls() {
  calls().clear();
  g_call_count = 0;
}

// A missing argument and one of another type both read as the default, so a handler cannot tell
// them apart.
std::string java_arg_string(const JavaArgs& args, size_t i) {
  return i < args.size() ? value_as<std::string>(args[i]) : std::string();
}
int java_arg_int(const JavaArgs& args, size_t i) { return i < args.size() ? value_as<int>(args[i]) : 0; }
JavaObject java_arg_object(const JavaArgs& args, size_t i) {
  return i < args.size() ? value_as<JavaObject>(args[i]) : JavaObject();
}

}  // namespace bz
