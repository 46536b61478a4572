# The DOS tests' programs, built by the DOS project (platform/dos) with its
# dos_program(NAME SOURCE...) into build-dos/tests/: NAME.EXE apart from
# the programs they test, which a user copies from build-dos/. The test
# scripts find them as $DOS_TEST_DIR (tests/dos/dosbox.sh).
set(dos_tests ${TOOLBOX_ROOT}/tests/dos)

# MEMHOLD runs a program with little memory; DOSDATE reads and sets DOS's
# date; RTPROBE is rt_probe, the run time's calls, one source for both
# builds.
dos_program(MEMHOLD ${dos_tests}/memhold.cpp)
dos_program(DOSDATE ${dos_tests}/dosdate.cpp)
dos_program(RTPROBE ${dos_tests}/rt_probe.cpp)
# DBRECORD is db_record, the table unit's records, one source for both
# builds.
dos_program(DBRECORD ${dos_tests}/db_record.cpp ${dbase_sources} ${pc_names_sources})
# KEYDRIVE, the key driver and screen recorder; ZIRKOMAT, the menu program
# the viewer starts; MCBLIST, the memory report; LINES, the screen of 25,
# 43 or 50 rows.
dos_program(KEYDRIVE ${dos_tests}/keydrive.cpp ${dos_tests}/keydrive_hooks.S)
dos_program(ZIRKOMAT ${dos_tests}/zirkomat.cpp)
dos_program(MCBLIST ${dos_tests}/mcblist.cpp)
dos_program(LINES ${dos_tests}/lines.cpp)
# DEVTRAP, the printer and the device errors of a program it runs.
dos_program(DEVTRAP ${dos_tests}/devtrap.cpp ${dos_tests}/devtrap_hooks.S)
