#!/usr/bin/perl
# The media bridge process: loads the library named by the first argument into this
# perl with core modules only and runs it on our standard input and output.
use strict;
use warnings;
use DynaLoader;

my $library = shift @ARGV or die "usage: tunewire.pl LIBRARY\n";
my $handle = DynaLoader::dl_load_file($library, 0)
    or die "tunewire: cannot load $library: " . DynaLoader::dl_error() . "\n";
my $entry = DynaLoader::dl_find_symbol($handle, 'quillbeam_media_bridge')
    or die "tunewire: no bridge entry in $library\n";
# Core perl can call C only as an XSUB, i.e. with the interpreter and the sub as the
# two arguments; the library's entry has exactly that shape and ignores both.
my $bridge = DynaLoader::dl_install_xsub('main::quillbeam_media_bridge', $entry);
&$bridge();
# The entry returns only when now playing cannot be read: fail so the supervisor sees it.
exit 1;
