// The sound server's client functions (libpulse), loaded with their module when the volume or a
// capture first needs them: libpulse pulls in the sound file and codec libraries.
#pragma once

#include "platform/LibraryFunctions.h"

#include <pulse/pulseaudio.h>

// The list of library functions reached through the loaded module, as a macro that applies F to
// each name. PulseFunctions passes its own macro as F and gets one member per entry, so a new
// library call starts with an entry here, spelled like the library's function. Each line but the
// last needs its backslash: without it the macro ends there and the remaining entries become stray
// code. Constants such as PA_VOLUME_NORM are macros from the header and need no entry. The
// pa_stream entries are for record streams; the volume code uses the context, operation and loop
// functions.
#define QB_PULSE_FUNCTIONS(F)                                                                                          \
    F(pa_context_connect)                                                                                              \
    F(pa_context_disconnect)                                                                                           \
    F(pa_context_errno)                                                                                                \
    F(pa_context_get_server_info)                                                                                      \
    F(pa_context_get_sink_info_by_index)                                                                               \
    F(pa_context_get_sink_info_by_name)                                                                                \
    F(pa_context_get_state)                                                                                            \
    F(pa_context_new_with_proplist)                                                                                    \
    F(pa_context_set_sink_mute_by_name)                                                                                \
    F(pa_context_set_sink_volume_by_name)                                                                              \
    F(pa_context_set_state_callback)                                                                                   \
    F(pa_context_set_subscribe_callback)                                                                               \
    F(pa_context_subscribe)                                                                                            \
    F(pa_context_unref)                                                                                                \
    F(pa_cvolume_max)                                                                                                  \
    F(pa_cvolume_scale)                                                                                                \
    F(pa_gettimeofday)                                                                                                 \
    F(pa_operation_cancel)                                                                                             \
    F(pa_operation_get_state)                                                                                          \
    F(pa_operation_unref)                                                                                              \
    F(pa_proplist_free)                                                                                                \
    F(pa_proplist_new)                                                                                                 \
    F(pa_proplist_sets)                                                                                                \
    F(pa_stream_connect_record)                                                                                        \
    F(pa_stream_disconnect)                                                                                            \
    F(pa_stream_drop)                                                                                                  \
    F(pa_stream_get_state)                                                                                             \
    F(pa_stream_new)                                                                                                   \
    F(pa_stream_peek)                                                                                                  \
    F(pa_stream_readable_size)                                                                                         \
    F(pa_stream_set_read_callback)                                                                                     \
    F(pa_stream_set_state_callback)                                                                                    \
    F(pa_stream_unref)                                                                                                 \
    F(pa_strerror)                                                                                                     \
    F(pa_threaded_mainloop_free)                                                                                       \
    F(pa_threaded_mainloop_get_api)                                                                                    \
    F(pa_threaded_mainloop_lock)                                                                                       \
    F(pa_threaded_mainloop_new)                                                                                        \
    F(pa_threaded_mainloop_signal)                                                                                     \
    F(pa_threaded_mainloop_start)                                                                                      \
    F(pa_threaded_mainloop_stop)                                                                                       \
    F(pa_threaded_mainloop_unlock)                                                                                     \
    F(pa_threaded_mainloop_wait)                                                                                       \
    F(pa_timeval_add)

// A table of pointers into the library, filled at run time, so that the program can run where
// libpulse is not installed. Callers have to test shared() for null before they use a member.
// PulseAudioOutput does this once in startLoop and remembers a failure; its pa() helper then
// dereferences the pointer without a test and depends on that order. The table is handed out as
// const, so a caller cannot replace an entry, and the loop's thread and the calling threads read
// the same pointers.
struct PulseFunctions
{
    // The library's base name, without the prefix and suffix of a file name such as libpulse.so.
    // It is a member because load() is given nothing but this type, so what identifies the module
    // has to be found in the type itself.
    static constexpr auto kModule = "pulse";
    // Turns the list into members that carry the library's own function names, which is why
    // pa().pa_context_connect(...) reads like a direct call. Nothing has to be changed here when
    // the list grows.
    QB_PULSE_FUNCTIONS(QB_FUNCTION_POINTER)

    // Null when the module cannot be loaded.
    static const PulseFunctions *shared() { return BackendModule::load<PulseFunctions>(); }
};
