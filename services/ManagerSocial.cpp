/*
 * Opens the store page and the social links through the system's opener, shares texts through the
 * native helper, and tells the user when an address cannot be opened. The static methods read
 * their addresses from the registered instance and do nothing without one. start installs the
 * handler for unopened addresses and on_destroy takes it away again.
 */
#include "services/ManagerSocial.h"

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/web.h"
#include "platform/java_bridge.h"
#include "ui/ManagerMessage.h"
#include "ui/PopUpOk.h"

namespace bz {

void ManagerSocial::start() {
  if (!RegisterInstance(this)) return;
  // Set only by the manager that installed the handler, so that a refused duplicate does not
  // remove it in on_destroy.
  _tellsUnopened = true;
  // The handler holds a Ref and checks it at each call, so once the manager is gone the failure is
  // logged instead.
  Application::set_unopened_url_handler([self = Ref<ManagerSocial>(this)](const std::string& url) {
    if (ManagerSocial* m = self.get())
      m->CannotOpen(url);
    else
      log_warning("nothing on this machine opens " + url);
  });
}

void ManagerSocial::on_destroy() {
  if (_tellsUnopened) Application::set_unopened_url_handler(nullptr);
}

void ManagerSocial::on_application_pause(bool paused) {
  ManagerMessage::Message(std::string("ApplicationPause=") + (paused ? "True" : "False"));
}

void ManagerSocial::RateGame() {
  ManagerSocial* m = Instance();
  if (!m || Application::is_editor()) return;
  Application::open_url("market://details?id=" + m->AndroidAppID);
}

// Takes a pointer to the member, not its text, so the address is read from the instance at the
// moment of the call.
void ManagerSocial::Open(const std::string ManagerSocial::*field) {
  if (ManagerSocial* m = Instance()) Application::open_url(m->*field);
}

void ManagerSocial::SubscribeYoutube() { Open(&ManagerSocial::URLYoutube); }
void ManagerSocial::JoinCommunity() { Open(&ManagerSocial::URLFacebookGroup); }
void ManagerSocial::LikeFacebookPage() { Open(&ManagerSocial::URLFacebookPage); }
void ManagerSocial::FollowOnTwitter() { Open(&ManagerSocial::URLFollowOnTwitter); }

void ManagerSocial::ShareFacebook() {
  if (ManagerSocial* m = Instance()) Share(m->Android_ShareLinkFacebook);
}

void ManagerSocial::ShareTweet() {
  if (ManagerSocial* m = Instance()) Share(m->Android_ShareTextTwitter);
}

void ManagerSocial::Share(const std::string& text) {
  if (Application::is_editor()) return;
  // Looked up at each call, like every call to the native helper.
  JavaClass::bind("korvane.nativehelper.CommonHelper").call_static("IntentShare", {text});
}

std::string ManagerSocial::CannotOpenText(const std::string& url) {
  const std::string scheme = url_scheme(url);
  // A store address tried as the software centre and the package's store page: no address, which
  // would mean nothing to the user.
  if (scheme == "market") return "No software centre or browser here can show the app's page.";
  if (scheme == "file") {
    // A file address outside what package_file accepts falls through to the general text, which
    // names the address itself.
    const PackageFile page = package_file(url, Application::data_path());
    if (page.ok()) return "The page could not be opened: no web browser here. It is the file " + page.path;
  }
  return "Nothing on this computer can open " + url;
}

void ManagerSocial::CannotOpen(const std::string& url) {
  const std::string text = CannotOpenText(url);
  // Without the pop-up the same text goes to the log, so the failure still leaves a trace.
  if (PopUpOk* ok = PopUpOk::Instance())
    ok->ActivateWithMessage(text, "OK");
  else
    log_warning(text);
}

}  // namespace bz
