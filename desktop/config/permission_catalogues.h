#pragma once
// The permission catalogues of the window shell's plug-ins that this program uses, built from
// their command lists and default sets.

#include <webshell/permission_catalogue.h>

namespace boru {

// The twelve catalogues, from "core" to "updater".
webshell::CatalogueMap make_permission_catalogues();

}  // namespace boru
