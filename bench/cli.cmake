# cli/: quarnc compile against a plain line count of the same file (bench/e2e.sh): the
# map generator and the line-count yardstick.
quarn_add_tool(quarn-genmap SOURCES genmap.cpp LIBS CLI11::CLI11)
quarn_add_tool(quarn-linecount SOURCES linecount.cpp LIBS quarn_store)
