#pragma once
// The app's outward social actions: the store page for rating, the maker's four social pages,
// sharing a text through the native helper, and each pause and resume told to the message log.
// It also tells the user, with the OK pop-up, when nothing on this machine opens an address.
#include <string>

#include "core/SingleInstance.h"
#include "platform/engine/object.h"

namespace bz {

class ManagerSocial : public Component, public SingleInstance<ManagerSocial> {
 public:
  std::string AndroidAppID;
  std::string Android_ShareLinkFacebook;
  std::string Android_ShareTextTwitter;
  std::string URLYoutube;
  std::string URLFacebookGroup;
  std::string URLFacebookPage;
  std::string URLFollowOnTwitter;

  void start() override;
  void on_destroy() override;
  void on_application_pause(bool paused) override;

  // Rating and sharing do nothing in a development run inside the editor; the links open there too.
  static void RateGame();
  static void SubscribeYoutube();
  static void JoinCommunity();
  static void LikeFacebookPage();
  static void FollowOnTwitter();
  static void ShareFacebook();
  static void ShareTweet();

  // An address the system's opener had nothing for.
  void CannotOpen(const std::string& url);
  // What the OK pop-up says of it: for a page of the package, where the file is.
  static std::string CannotOpenText(const std::string& url);

 private:
  static void Open(const std::string ManagerSocial::*field);
  static void Share(const std::string& text);

  bool _tellsUnopened = false;
};

}  // namespace bz
