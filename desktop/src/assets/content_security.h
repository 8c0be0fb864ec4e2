#pragma once
// The content-security policy of a served page: the configuration's policy with the page's
// script and style hashes, in the response and in the page itself.

#include <span>
#include <string>
#include <string_view>

#include <webshell/assets.h>

namespace boru {

// `configured` with each hash added to the directive of its kind. A directive that the policy
// lacks is added with the sources of "default-src", which it would otherwise fall back to.
std::string page_policy(std::string_view configured, std::span<const webshell::ScriptHash> hashes);

// `html` with the policy in a <meta http-equiv> element: first in the head, else after the
// doctype, else at the start.
std::string with_policy_element(std::string_view html, std::string_view policy);

}  // namespace boru
