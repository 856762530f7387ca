#pragma once

namespace vr52 {

// Installs Qt's own Russian texts (the edit boxes' context menus, for one) in the application,
// so that nothing of the window speaks English. Whatever the user's locale: the window is
// Russian. Returns false, and Qt keeps its English, when the translation is not installed.
bool LoadQtTranslations();

}  // namespace vr52
