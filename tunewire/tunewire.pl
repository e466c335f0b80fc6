#!/usr/bin/perl
# Loads the media bridge library with core perl only and runs it.
use strict;
use warnings;
use DynaLoader;

my $library = shift @ARGV or die "usage: tunewire.pl LIBRARY\n";
my $handle = DynaLoader::dl_load_file($library, 0) or die "tunewire: cannot load $library: " . DynaLoader::dl_error() . "\n";
my $symbol = DynaLoader::dl_find_symbol($handle, 'quillbeam_media_bridge') or die "tunewire: no bridge entry in $library\n";
my $bridge = DynaLoader::dl_install_xsub('main::quillbeam_media_bridge', $symbol);
&$bridge();
exit 1;
