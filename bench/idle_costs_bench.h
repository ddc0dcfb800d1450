// The idle radio hour's costs by task (bench/idle_costs_bench.cpp).
#pragma once

// Prints the ten tasks that took the most samples of the sampled idle hour,
// each with its share and that share of idle_hour_s (an unsampled hour).
void bench_PrintIdleCosts(double idle_hour_s);
