#pragma once

#include <string>

#include "asset_generator.h"

namespace boru {

// The C++ source that defines the names of assets/embedded_assets.h over the generated table.
std::string write_asset_source(const GeneratedAssets& assets);

}  // namespace boru
