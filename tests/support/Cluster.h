#pragma once

#include "data/sql/Connection.h"

#include <QString>
#include <QStringList>

// The three-node Galera cluster that the test command starts for the cluster suite
// (scripts/cluster.sh): VISITAS_CLUSTER_NODES lists its nodes ("127.0.0.1:p1,127.0.0.1:p2,
// 127.0.0.1:p3"), VISITAS_CLUSTER_DIR is its folder, VISITAS_CLUSTER_CTL the script and
// VISITAS_CLUSTER_BASEPORT its base port. The test account and its password are the
// VISITAS_TEST_* ones, on every node; VISITAS_TEST_HOST and _PORT name node 1.
namespace Cluster {

// Whether a cluster was started for these tests.
bool available();
// The nodes' addresses, node 1 first.
QStringList nodes();
// The nodes as a settings' Hostname, starting with node `first` (0-2), the others after it
// in order.
QString hostList(int first);
// The test account on node `node` (0-2) alone, on `database`.
ConnectionParams nodeParams(int node, const QString &database);
// The test account on the whole cluster (the list from node `first`), on `database`.
ConnectionParams clusterParams(int first, const QString &database);
// The pid of node `node`'s server (0 when it does not run).
qint64 serverPid(int node);
// Kills node `node`'s server at once (SIGKILL), as a crash would.
void killNode(int node);
// Starts node `node` again and waits until it has caught up with the others.
void startNode(int node);
// Stops every node; starts the cluster again.
void stopAll();
void startAll();

} // namespace Cluster
