#pragma once

// The functions the client calls in a C library, as a table: a struct with a member per
// function, of the function's own type, pointing at the function of the library linked to the
// program. Each library's functions are listed once, as an X-macro list of their names
// (F(name) for each); LINKED_FUNCTION declares the table's member of that name.
#define LINKED_FUNCTION(name) decltype(&::name) name = &::name;
