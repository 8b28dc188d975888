/*
 * Lets WebDriver sessions open application windows through a chain of signals: the context
 * announces a session, which is given the application's name and version and a handler that calls
 * the opener for each new view.
 */
#include "window/automation.h"

#include <webkit2/webkit2.h>

#include "app/config.h"

namespace pellam::shell {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer user_data) {
  return (*static_cast<const AutomationWindowOpener*>(user_data))();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                           gpointer user_data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, config::kBinaryName);
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), user_data);
}

}  // namespace

void allow_automation(WebKitWebContext* context, const AutomationWindowOpener& open_window) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // Passes the address of the caller's function object, not a copy; both handlers read it through
  // `user_data` whenever a signal fires.
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started),
                   const_cast<AutomationWindowOpener*>(&open_window));
}

}  // namespace pellam::shell
