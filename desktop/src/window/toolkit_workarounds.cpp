/*
 * Applies the workarounds at three levels: the process environment, the settings shared by the
 * views, and each single view.
 */
#include "window/toolkit_workarounds.h"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>

#include "window/file_drop.h"

namespace pellam::shell {

// The final 0 keeps a value already set in the environment.
void apply_process_workarounds() { setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0); }

void apply_settings_workarounds(WebKitSettings* settings) {
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const char* id = webkit_feature_get_identifier(feature);
    // Features are matched by identifier, so one that this WebKit lacks is simply passed over.
    if (std::strcmp(id, "ViewTransitions") == 0 ||
        std::strcmp(id, "CrossDocumentViewTransitions") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
}

void apply_view_workarounds(WebKitWebView* view) { handle_file_drops(view); }

}  // namespace pellam::shell
