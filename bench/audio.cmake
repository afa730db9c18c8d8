# Audio: mixing 32 looping streams against SDL_MixAudioFormat, Opus decoding
# against opusfile, and tracker-module rendering against libopenmpt. The inputs
# are made at build time: ten seconds of Opus (sox + opusenc) and the test module.
set(audio_bench_fixtures ${CMAKE_CURRENT_BINARY_DIR}/audio_fixtures)
add_custom_command(
  OUTPUT ${audio_bench_fixtures}/ten_seconds.opus ${audio_bench_fixtures}/loop.it
  COMMAND ${CMAKE_COMMAND} -E make_directory ${audio_bench_fixtures}
  COMMAND sox -D -n -r 48000 -c 2 -b 16 ${audio_bench_fixtures}/ten_seconds.wav
          synth 480000s sine 220 sine 330 vol 0.4 tremolo 3 40
  COMMAND opusenc --quiet ${audio_bench_fixtures}/ten_seconds.wav ${audio_bench_fixtures}/ten_seconds.opus
  COMMAND ${CMAKE_SOURCE_DIR}/tests/audio/make_test_module.py ${audio_bench_fixtures}/loop.it
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/audio/make_test_module.py
  COMMENT "Making the audio benchmark inputs")
add_custom_target(audio_bench_fixtures
  DEPENDS ${audio_bench_fixtures}/ten_seconds.opus ${audio_bench_fixtures}/loop.it)
corvane_add_bench(NAME audio_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_bench.cpp
                  LIBS corvane_audio PkgConfig::OPUSFILE PkgConfig::OPENMPT ${CORVANE_SDL2})
add_dependencies(audio_bench audio_bench_fixtures)
target_compile_definitions(audio_bench PRIVATE CORVANE_AUDIO_BENCH_FIXTURES="${audio_bench_fixtures}")
