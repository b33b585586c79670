// Sine, cosine and rounding for the sample-model maker. The Linux and the Windows builds link
// different C libraries whose sin and cos may differ in the last bit; the maker must write the
// same bytes on both, so it computes these itself from additions, multiplications and floor,
// which IEEE 754 double arithmetic gives identically everywhere.
#pragma once

constexpr double kPi = 3.14159265358979323846;

double SampleSine(double x);
double SampleCosine(double x);

// Rounds to the nearest integer, halves upwards.
double RoundHalfUp(double x);
