#pragma once
// The study window's stage table, graphic, event and conclusion views,
// registered under their view names ("tables", "graphics", "events",
// "conclusion") so every study window opened afterwards builds them.
void registerSummaryViews();
