#pragma once
// The permission record that the bridge consults for the page's plug-in calls.

namespace webshell {

// Will hold the plug-ins' permission catalogues and the resolved command permissions. Until it
// does, the bridge passes every plug-in call and lets only local pages reach the application's
// handler.
struct PermissionRecord {};

}  // namespace webshell
