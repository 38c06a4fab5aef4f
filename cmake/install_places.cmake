# The places of an installation, told apart by whether they lie below its
# prefix: those that do move with it when `cmake --install --prefix` puts
# it elsewhere than the build was configured for; the others (/etc for a
# /usr installation) stay where they are.

# Sets `out` to whether `path` is the prefix or lies below it.
function(arecon_below_prefix out path)
  string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
  string(FIND "${path}/" "${prefix}/" at)
  if(at EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Installs the manual page `source` for `component`, its @CMAKE_INSTALL_FULL_*@
# places filled in when it is installed, for the prefix it is installed to;
# `staged` is where the filled-in page is made.
function(arecon_install_manual_page source staged component)
  # The section is the page's file name's last part: arecon.1, arecon.ctl.5.
  string(REGEX MATCH "[0-9]$" section "${source}")
  set(code "set(PROJECT_VERSION \"${PROJECT_VERSION}\")\n")
  foreach(place SYSCONFDIR DOCDIR)
    set(full "${CMAKE_INSTALL_FULL_${place}}")
    arecon_below_prefix(below "${full}")
    if(below)
      file(RELATIVE_PATH relative "${CMAKE_INSTALL_PREFIX}" "${full}")
      set(full "\${CMAKE_INSTALL_PREFIX}/${relative}")
    endif()
    string(APPEND code "set(CMAKE_INSTALL_FULL_${place} \"${full}\")\n")
  endforeach()
  if(IS_ABSOLUTE "${CMAKE_INSTALL_MANDIR}")
    set(destination "${CMAKE_INSTALL_MANDIR}/man${section}")
  else()
    set(destination "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man${section}")
  endif()
  string(APPEND code "configure_file(\"${source}\" \"${staged}\" @ONLY)\n"
                     "file(INSTALL DESTINATION \"${destination}\" TYPE FILE FILES \"${staged}\")\n")
  install(CODE "${code}" COMPONENT ${component})
endfunction()
