#pragma once
// The error numbers of the run-time stop, the same on every platform: each
// platform's file calls map their own failures onto these, so that the same
// fault stops a run with the same number and exit code everywhere.

constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int ShortRead = 100;   // the file ended before the record did
constexpr int ShortWrite = 101;  // a write could not be completed: the disk is full
constexpr int WriteProtected = 150;
constexpr int DriveNotReady = 152;
constexpr int DiskFailure = 162;  // any other failure of the disk services
