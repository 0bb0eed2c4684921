# The terminal game's wake on a few code pages: each wake runs code that the
# machine has let go cold since the last sleep, and a code page costs it
# more than its instructions do. gold (binutils) links the sections named in
# cmake/wake_order.txt together, in that order; where gold is missing or
# refuses the order, the program links as before, with the same behaviour.
# KV_WAKE_ORDER=OFF leaves the order out.
include(CheckCXXSourceCompiles)
option(KV_WAKE_ORDER "Link the code of the terminal game's wake together (gold)" ON)

function(kv_order_wake_code target)
  if(NOT KV_WAKE_ORDER OR KV_SANITIZE)
    return()
  endif()
  set(order ${PROJECT_SOURCE_DIR}/cmake/wake_order.txt)
  set(options -fuse-ld=gold -Wl,--section-ordering-file=${order})
  set(CMAKE_REQUIRED_LINK_OPTIONS ${options})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("int main() { return 0; }" KV_GOLD_ORDERS)
  if(KV_GOLD_ORDERS)
    target_link_options(${target} PRIVATE ${options})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  else()
    message(STATUS "gold cannot order sections here: ${target} is linked without the wake's order")
  endif()
endfunction()
