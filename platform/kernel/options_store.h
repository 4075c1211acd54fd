// Platform-side access to the option store: defaults, setting by text (OPTIONS statement and
// the command line) and option variables.
#pragma once
#include <map>
#include <string>
#include <variant>

namespace qor::platform {

void reset_options_defaults_into(std::map<std::string, std::variant<bool, long, std::string>>& o);
void reset_options();
// 0 set, 1 unknown option, 2 bad value.
int set_option_text(const std::string& name, const std::string& value);
bool is_option(const std::string& name);
void set_option_variable(const std::string& name, const std::string& value);

}  // namespace qor::platform
