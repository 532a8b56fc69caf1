# QUELMARSAAS_SANITIZE builds every target of this project with AddressSanitizer (leaks included)
# and UndefinedBehaviorSanitizer, stopping at the first report. Libraries found on the system
# (Qt, GoogleTest) stay as they are. scripts/test-sanitized.sh builds and runs the unit and shell
# tiers this way; scripts/chaos.sh --sanitized the client and its page chaos test.
option(QUELMARSAAS_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QUELMARSAAS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  if(QUELMARSAAS_BUILD_QT_ENGINE)
    # Qt WebEngine is built without type information: UBSan's vptr check takes every call our
    # code makes on one of its objects (an event filter sees them all) for a call through an
    # invalid vptr. The check stays on where the engine is not built.
    add_compile_options(-fno-sanitize=vptr)
  endif()
endif()
