// The program's entry routine, shared by every desktop's main().
#pragma once

// Runs the program; returns 0 in every case.
int telquorin_main();
