#!/usr/bin/perl
# A stand-in for the media bridge, started like it (script, then library path). Appends
# every command line it reads to $QB_FAKE_BRIDGE_LOG; "emit <hex>" writes those bytes to
# standard output as they are, "exit" ends it. The PERL* variables it sees go into the log.
use strict;
use warnings;

$| = 1;
binmode STDOUT;
my $log = $ENV{QB_FAKE_BRIDGE_LOG} or die "no log\n";
sub record {
    open(my $file, '>>', $log) or die "log: $!\n";
    print $file @_;
    close $file;
}
record("env " . join(',', sort grep { /^PERL/ } keys %ENV) . "\n");
print $ENV{QB_FAKE_BRIDGE_FIRST}, "\n" if $ENV{QB_FAKE_BRIDGE_FIRST};
while (my $line = <STDIN>) {
    record($line);
    if ($line =~ /^emit ([0-9a-f]*)$/) {
        print pack('H*', $1);
    } elsif ($line =~ /^exit$/) {
        exit 0;
    }
}
exit 0;
