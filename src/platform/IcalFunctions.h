// libical's functions, loaded with their module when a calendar file is first read.
#pragma once

#include "platform/LibraryFunctions.h"

#include <libical/ical.h>

// Gives the program libical's functions as pointers held in one table, so that a call goes through
// the table and not straight to the library. The list macro spells each function's name once and
// applies to it whatever macro F it is handed; the struct hands it QB_FUNCTION_POINTER and asks
// BackendModule::load for the filled table. Types still come from libical/ical.h. Callers begin at
// shared(), test the result for null and only then call through it. The backslashes make the list
// one logical line, so a // comment inside it would swallow the entries after it.
#define QB_ICAL_FUNCTIONS(F)                                                                                           \
    F(icalcomponent_free)                                                                                              \
    F(icalcomponent_get_description)                                                                                   \
    F(icalcomponent_get_first_component)                                                                               \
    F(icalcomponent_get_first_property)                                                                                \
    F(icalcomponent_get_location)                                                                                      \
    F(icalcomponent_get_next_component)                                                                                \
    F(icalcomponent_get_next_property)                                                                                 \
    F(icalcomponent_get_summary)                                                                                       \
    F(icalcomponent_get_timezone)                                                                                      \
    F(icalcomponent_get_uid)                                                                                           \
    F(icalcomponent_isa)                                                                                               \
    F(icaldurationtype_as_int)                                                                                         \
    F(icalerror_set_errors_are_fatal)                                                                                  \
    F(icalparameter_get_tzid)                                                                                          \
    F(icalparser_parse_string)                                                                                         \
    F(icalproperty_get_color)                                                                                          \
    F(icalproperty_get_dtend)                                                                                          \
    F(icalproperty_get_dtstart)                                                                                        \
    F(icalproperty_get_duration)                                                                                       \
    F(icalproperty_get_exdate)                                                                                         \
    F(icalproperty_get_first_parameter)                                                                                \
    F(icalproperty_get_rdate)                                                                                          \
    F(icalproperty_get_recurrenceid)                                                                                   \
    F(icalproperty_get_rrule)                                                                                          \
    F(icalproperty_get_url)                                                                                            \
    F(icalproperty_get_x)                                                                                              \
    F(icalproperty_get_x_name)                                                                                         \
    F(icalrecur_iterator_free)                                                                                         \
    F(icalrecur_iterator_new)                                                                                          \
    F(icalrecur_iterator_next)                                                                                         \
    F(icalrecur_iterator_set_start)                                                                                    \
    F(icaltime_as_timet_with_zone)                                                                                     \
    F(icaltime_compare)                                                                                                \
    F(icaltime_from_timet_with_zone)                                                                                   \
    F(icaltime_is_null_time)                                                                                           \
    F(icaltime_null_time)                                                                                              \
    F(icaltime_set_timezone)                                                                                           \
    F(icaltimezone_get_builtin_timezone)                                                                               \
    F(icaltimezone_get_builtin_timezone_from_tzid)                                                                     \
    F(icaltimezone_get_utc_timezone)

// A null table has to stop the work before the first libical call. Some entries belong together:
// an iterator from icalrecur_iterator_new goes back through icalrecur_iterator_free, and
// icalrecur_iterator_next reports the end of a rule with a null time, which icaltime_is_null_time
// recognises. The get_first and get_next pairs move a cursor kept inside the component itself, so
// a second walk over the same component's children, started within the first, disturbs the outer
// one.
struct IcalFunctions
{
    // shared() gives load() this type and no arguments, so the module's name has to be reachable
    // through the type. Being static and constexpr, it can be read before any table exists.
    static constexpr auto kModule = "ical";
    // Becomes QB_FUNCTION_POINTER(icalcomponent_free), then
    // QB_FUNCTION_POINTER(icalcomponent_get_description), and so on down the list with nothing in
    // between, so each expansion has to be a complete declaration by itself. To call one more
    // libical function, add its name to the list, spelled as in libical/ical.h; nothing here
    // changes.
    QB_ICAL_FUNCTIONS(QB_FUNCTION_POINTER)

    // Null when the module cannot be loaded.
    static const IcalFunctions *shared() { return BackendModule::load<IcalFunctions>(); }
};
