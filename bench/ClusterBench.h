#pragma once

class QTextStream;

// The speed measures of the client on a Galera cluster, printed with bench_speed's lines:
//
//   cluster-save: product X ms, single server Y ms, ratio Z
//       500 numbered visit saves (next number, post) through the cluster, against the same
//       saves on the single test server: the price of synchronous replication;
//   cluster-failover: X ms
//       from the death of the node a client saves through (SIGKILL) to the client's next
//       successful save through another node.
//
// They need the cluster that scripts/cluster.sh runs, named as for the cluster tests
// (VISITAS_CLUSTER_NODES, _DIR, _CTL, and the test account of VISITAS_TEST_USER and
// _PASSWORD on it, VISITAS_CLUSTER_TLS_CA its authority), besides the single server of the
// other measures; without it they print "skipped". VISITAS_BENCH_ONLY picks them by name.
namespace ClusterBench {
void run(QTextStream &out);
}
