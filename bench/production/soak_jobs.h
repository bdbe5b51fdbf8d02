// cluster_soak --jobs: whole print jobs through two print services on the cluster (see
// soak_jobs.cpp).
#pragma once

#include "settings.h"

#include <QString>

// Posts `labels` one-label jobs, kills node `victim` halfway when `kill`, prints the figures.
// `admin`: an account that may add and remove the soak's template and journal rows, with
// dbHost listing the nodes. 0 when nothing was lost or issued twice.
int soakJobs(const tessmark::AppSettings& admin, qint64 labels, int victim, bool kill,
             const QString& sandboxDir);

// cluster_soak --printer: a fake printer in this process; prints its address, then answers each
// line on stdin with the labels it has read whole, until stdin ends.
int fakePrinterProcess();
