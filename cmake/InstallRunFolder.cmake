# Runs at install time, after the program is in its run folder: adds a fresh data store when the
# folder holds none (an existing one holds the operator's scripts and music and is never
# replaced), and writes the desktop entry that starts the program from there into the build
# folder, from where the install lays it down like every other file of the console (and so lists
# it in the install record; the data store is the operator's own and stays out of that record).
# The entry is written here, not at configure time, because the run folder in its Exec and Path
# keys follows the prefix given to this install (cmake --install --prefix).
# Set before this runs: CORVALA_RUN_DIR, CORVALA_MAKE_DATASTORE, CORVALA_SCHEMA, CORVALA_ENTRY.

set(run_dir "${CORVALA_RUN_DIR}")
if(NOT IS_ABSOLUTE "${run_dir}")
  set(run_dir "${CMAKE_INSTALL_PREFIX}/${run_dir}")
endif()
set(staged_run_dir "$ENV{DESTDIR}${run_dir}")

set(store "${staged_run_dir}/Data.db")
if(EXISTS "${store}" OR IS_SYMLINK "${store}")
  message(STATUS "Kept: ${store}")
else()
  message(STATUS "Creating: ${store}")
endif()
# The maker itself never replaces a store that is there.
execute_process(COMMAND "${CORVALA_MAKE_DATASTORE}" "${CORVALA_SCHEMA}" "${store}"
                RESULT_VARIABLE made)
if(NOT made EQUAL 0 OR NOT (EXISTS "${store}" OR IS_SYMLINK "${store}"))
  message(FATAL_ERROR "The data store could not be made at ${store}")
endif()

# The Exec key takes the program's path as one argument: quoted when it holds a blank or a
# character that the desktop would read otherwise, with '"', '`', '$' and '\' escaped inside the
# quotes and every '\' of the line doubled again for the file's own escaping; '%' is doubled.
set(program "${run_dir}/corvala")
set(exec "${program}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ \t\"'`$\\\\<>~|&;*?#()]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "\\" "\\\\" work_dir "${run_dir}")

file(WRITE "${CORVALA_ENTRY}" "[Desktop Entry]
Type=Application
Version=1.4
Name=Corvala
Comment=Broadcast console
Comment[zh_CN]=播音系统
Exec=${exec}
Path=${work_dir}
Icon=corvala
Terminal=false
Categories=AudioVideo;Audio;
")
