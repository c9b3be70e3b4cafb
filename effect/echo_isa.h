// The instruction set a file of the echo is compiled for, as a namespace
// name. The echo loop is compiled twice on x86_64 (baseline and x86-64-v3);
// every inline helper it uses sits in this namespace, so the two copies of a
// helper carry different names and the linker can never keep the wider one
// for a caller on an older processor.
#pragma once

#ifndef TOVI_ISA
#define TOVI_ISA baseline
#endif
