// A system library that only some features use, reached through a module of ours (BackendModule)
// that links it and hands back a table of the functions we call: until a feature first asks,
// neither the library nor the libraries it pulls in are mapped. A table is a struct of typed
// pointers, one a function of a list, which the module fills in the list's order.
#pragma once

#include "platform/BackendModule.h"

#include <QtGlobal>

// A table's field: a pointer of the function's own type, under its own name.
#define QB_FUNCTION_POINTER(name) decltype(&::name) name;
#define QB_FUNCTION_ADDRESS(name) &::name,

// The module's entry: its table, filled by the linker.
#define QB_FUNCTION_TABLE_MODULE(Table, LIST)                                                                          \
    extern "C" Q_DECL_EXPORT void *quillbeamModule()                                                                   \
    {                                                                                                                  \
        static Table table {LIST(QB_FUNCTION_ADDRESS)};                                                                \
        return &table;                                                                                                 \
    }
