# Sanitizer builds, each in a build folder of its own (scripts/sanitize uses build-asan/ and
# build-tsan/); the two options cannot be combined:
#   ORVEK_ASAN  AddressSanitizer + UndefinedBehaviorSanitizer
#   ORVEK_TSAN  ThreadSanitizer
# The project's own targets are instrumented with orvek_sanitize(). JUCE is instrumented only under
# ThreadSanitizer, which needs to see every access and every atomic to judge a race; under ASan
# JUCE's objects are the normal build's, so ccache shares them with it.

option(ORVEK_ASAN "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ORVEK_TSAN "Build with ThreadSanitizer" OFF)

if(ORVEK_ASAN AND ORVEK_TSAN)
  message(FATAL_ERROR "ORVEK_ASAN and ORVEK_TSAN cannot be combined: configure one build folder for each")
endif()

set(ORVEK_SANITIZE_FLAGS "")
if(ORVEK_ASAN)
  set(ORVEK_SANITIZE_FLAGS -fsanitize=address,undefined)
elseif(ORVEK_TSAN)
  # GCC warns that ThreadSanitizer does not model std::atomic_thread_fence. The sequence-locked
  # records that use fences hold their payload in atomics, so it sees no race there either way;
  # their tests for torn reads check the ordering instead.
  set(ORVEK_SANITIZE_FLAGS -fsanitize=thread -Wno-tsan)
endif()

if(ORVEK_SANITIZE_FLAGS)
  # Every program and the plug-in carry the runtime, whatever their objects.
  add_link_options(${ORVEK_SANITIZE_FLAGS})
endif()

# -O1 keeps the instrumented build quick to compile and its reports close to the source; frame
# pointers and debug information give whole, readable stacks.
function(orvek_sanitize)
  if(ORVEK_SANITIZE_FLAGS)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE ${ORVEK_SANITIZE_FLAGS} -O1 -g -fno-omit-frame-pointer)
    endforeach()
  endif()
endfunction()
