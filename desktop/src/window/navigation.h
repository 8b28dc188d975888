// Where a navigation of a shell window may go: the window never leaves the
// bundle; web and mail links go to the desktop's default handler.
//
//   switch (decide_navigation(uri, origins, gesture)) { case NavigationVerdict::load: ... }
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellam::shell {

enum class NavigationVerdict { load, open_externally, refuse };

// `origins` are the application's own origins (the bundle, or the development
// server). http(s): and mailto: leave for the desktop's handler, but only when
// the user asked for it (a click, a key press): a page or a frame cannot make
// the desktop open a browser on its own. Everything else is refused.
NavigationVerdict decide_navigation(std::string_view uri, const std::vector<std::string>& origins,
                                    bool user_gesture);

// Same, for window.open and target=_blank: an application address opens a new
// shell window (`load`), web and mail links go to the desktop.
NavigationVerdict decide_new_window(std::string_view uri, const std::vector<std::string>& origins,
                                    bool user_gesture);

}  // namespace pellam::shell
