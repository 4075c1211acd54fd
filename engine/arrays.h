// Arrays: risk factors of type ARRAY whose value is a vector of numbers, either made of
// element risk factors put in order of maturity, or laid over the points of a time grid.
#pragma once

namespace qor {

struct RSKCON;
struct RSKVAR;
struct NameHead;

// Adds an element name; 0, or 1 when the element is refused (it is then not added).
[[nodiscard]] int rskarya(RSKCON* con, RSKVAR* array, const NameHead* element);
// Builds the element vector, maturities and sizes; 0, or 1 after reporting every bad element.
[[nodiscard]] int rskaryb(RSKCON* con, RSKVAR* array);
// Returns the element names and the vectors; the dimension becomes 0. 0, so it is not
// nodiscard.
int rskaryc(RSKCON* con, RSKVAR* array);
void rskaryp(RSKCON* con, RSKVAR* array);
// Copies the elements' values into the array (rskaryi also fills a time-grid array with
// missing values), or the array's values back into the elements (rskarys); 0, or 1.
[[nodiscard]] int rskaryi(RSKCON* con, RSKVAR* array);
[[nodiscard]] int rskaryl(RSKCON* con, RSKVAR* array);
[[nodiscard]] int rskarys(RSKCON* con, RSKVAR* array);
// Makes the first (selector 1) or second derivative vector; 0, or 1 when out of memory.
[[nodiscard]] int rskaryd(RSKCON* con, RSKVAR* array, int selector);
// 0 when the element variable suits the array, else 1 after a message.
[[nodiscard]] int check_element(RSKCON* con, RSKVAR* array, RSKVAR* element);

}  // namespace qor
