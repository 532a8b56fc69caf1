# QUELMARSAAS_SANITIZE builds every target of this project with AddressSanitizer (leaks included)
# and UndefinedBehaviorSanitizer, stopping at the first report. Libraries found on the system
# (Qt, GoogleTest) stay as they are. scripts/test-sanitized.sh builds and runs the unit and shell
# tiers this way.
option(QUELMARSAAS_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QUELMARSAAS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
