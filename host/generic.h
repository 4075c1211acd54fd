// Texts of paths, dates and times for messages and listings. Callers print them with %s.
// With option GENERIC on they take a fixed generic form so that output is reproducible:
// a path keeps only its last component after "<path>/", a date prints "<date>", a time
// "<time>", a datetime "<datetime>" and an elapsed time "<elapsed>"; the folder of the
// process's WORK library, whose name is random, prints as "WORK".
#pragma once
#include <string>
#include <string_view>

namespace qor {

std::string path_text(std::string_view path);
std::string folder_text(std::string_view name);  // a folder's name: WORK's as "WORK" under GENERIC
std::string date_text(double date);          // DATE9 form, e.g. 14DEC2024
std::string time_text(double seconds);       // hh:mm:ss
std::string datetime_text(double datetime);  // 14DEC2024:08:54:00
std::string elapsed_text(double seconds);    // 1.25 seconds, 2:03.50 above a minute

bool generic_output();  // option GENERIC is on

}  // namespace qor
