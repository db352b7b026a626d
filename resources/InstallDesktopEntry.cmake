# Runs at install time: writes the desktop entry with the paths of the installed program and sample
# world under the prefix being installed to, and installs it. Set by the caller: skarnel_bindir and
# skarnel_datadir (as GNUInstallDirs gives them), skarnel_entry_template, skarnel_entry_work.
foreach(dir skarnel_bindir skarnel_datadir)
    if(NOT IS_ABSOLUTE "${${dir}}")
        set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
endforeach()
# The command's arguments are quoted when a path holds a space, as desktop entries quote them.
set(skarnel_program "${skarnel_bindir}/skarnel")
set(skarnel_sample "${skarnel_datadir}/skarnel/sample")
foreach(argument skarnel_program skarnel_sample)
    if("${${argument}}" MATCHES " ")
        set(${argument} "\"${${argument}}\"")
    endif()
endforeach()
# One file per destination, so that installs into different prefixes never share it.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
get_filename_component(entry_name "${skarnel_entry_template}" NAME_WLE)
set(entry "${skarnel_entry_work}/${destination}/${entry_name}")
configure_file("${skarnel_entry_template}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${skarnel_datadir}/applications" TYPE FILE FILES "${entry}")
