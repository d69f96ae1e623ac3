# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack after it has made the package (CPACK_POST_BUILD_SCRIPTS):
# CPack writes the .deb's ar members with the modes its temporary files got
# from the builder's umask, so two builders would make different bytes.
# dpkg-deb writes them 0644 always; so do we, in each member's header (the
# 8-byte mode field at offset 40 of its 60 bytes), leaving all else as it is.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(COMMAND perl -e [=[
    open(my $f, "+<:raw", $ARGV[0]) or die "$ARGV[0]: $!\n";
    my ($magic, $header, $at) = ("", "", 8);
    read($f, $magic, 8) == 8 && $magic eq "!<arch>\n" or die "$ARGV[0]: not an ar archive\n";
    while (seek($f, $at, 0) && read($f, $header, 60) == 60) {
      substr($header, 58, 2) eq "`\n" or die "$ARGV[0]: a member header is damaged\n";
      seek($f, $at + 40, 0);
      print $f "100644  ";
      my $size = substr($header, 48, 10) + 0;
      $at += 60 + $size + $size % 2;
    }
    close($f) or die "$ARGV[0]: $!\n";
  ]=] ${deb} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not set the member modes of ${deb}")
  endif()
endforeach()
